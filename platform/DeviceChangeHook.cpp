// Placeholder until the layer lands.
#include "platform/DeviceChange.h"
void hookDeviceChanges(FX::FXWindow*){}
