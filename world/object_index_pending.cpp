// Stand-in for the object index until world set-up lands.
#include "world/object_index.h"

ObjectIndexTables ObjectIndex = {};
