#include "platform/ui/palette.h"
