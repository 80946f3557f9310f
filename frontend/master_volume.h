// The master volume the frame service keeps, in percent (0-100); the host
// audio pump scales what it queues when it is below 100.
#pragma once

int psx_master_volume_percent();
