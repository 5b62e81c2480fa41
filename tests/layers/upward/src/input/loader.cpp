#include "classic/flux.h"
