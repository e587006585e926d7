#include "platform/notify/value_notifier.h"
