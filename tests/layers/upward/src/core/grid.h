#include "input/raster.h"
