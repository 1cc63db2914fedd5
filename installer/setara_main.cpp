// The installer's entry point.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("Setara: the installer cannot run an install script yet\n");
  return 0;
}
