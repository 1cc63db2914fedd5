// The program of a layer's link check: it does nothing; linking every object
// of the layer with only the layers below it is the check.
int main() { return 0; }
