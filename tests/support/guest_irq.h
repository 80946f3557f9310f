// What a minimal guest interrupt handler does, for tests whose BIOS backend
// stands in for the guest's handler with a host function.
#pragma once

struct GuestCpuContext;

// Acknowledges every interrupt line and returns from the exception as RFE
// does: pops the SR interrupt-enable stack, resumes at EPC and leaves the
// handler.
void test_irq_ack_and_rfe(GuestCpuContext* ctx);
