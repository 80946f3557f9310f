// Stand-in for the CD timing divisor until the CD-ROM issue builds it:
// there is no timing to change yet.
#include "cdrom/cdrom_speed.h"

void psx_cdrom_apply_speed_divisor() {}
