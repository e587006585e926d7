#include "brenmoor/constants.h"
