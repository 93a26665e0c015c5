/*
 * Defines the widget set pointer, which starts out as nullptr.
 */
#include "platform/widgetset.h"

TWidgetSet* WidgetSet = nullptr;
