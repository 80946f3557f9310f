// Stand-in for the interrupt controller until the bus/scheduler issue builds
// it: only the state block that the BIOS load clears.
#include "devices/irq.h"

IrqState g_irq;
