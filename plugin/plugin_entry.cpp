// The plug-in's entry points.
extern "C" __attribute__((visibility("default"))) const char* NP_GetMIMEDescription() {
  return "x-world/x-zwd:zwd:Orvane world;x-world/x-zwc:zwc:Orvane compressed world";
}
