#include "brenmoor/core/constants.h"
