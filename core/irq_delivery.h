// Interrupt delivery state: the poll point's global block and the small
// queries other modules make of it (in-handler flag, resume hint, host-call
// depth, VBlank phase and period, guest video standard, statistics, the
// delivery-safety and pending tests).  The poll point itself, the delivery
// and the handler escapes are in core/poll_point.*.
#pragma once
#include <cstdint>

#include "platform/host_escape.h"
#include "platform/relaxed_atomic.h"

struct GuestCpuContext;

constexpr uint32_t kVblankPeriodNtsc = 564480;  // 0x89D00 guest cycles per frame
constexpr uint32_t kVblankPeriodPal = 677376;   // 0xA5600
constexpr uint32_t kLineCyclesNtsc = 2146;
constexpr uint32_t kLineCyclesPal = 2157;
constexpr uint32_t kFrameLinesNtsc = 263;
constexpr uint32_t kFrameLinesPal = 314;

constexpr uint32_t kIrqContextRingSize = 4096;
constexpr uint32_t kServiceEvery = 16384;  // quiet polls / gate evaluations between services
constexpr uint32_t kMaxDeliveryNesting = 2;

// Gate decisions (gate_state).
constexpr uint16_t kGateNothingPending = 0x0000;
constexpr uint16_t kGateDelivering = 0x0100;
constexpr uint16_t kGateRefusedNested = 0x0201;
constexpr uint16_t kGateRefusedDeadline = 0x0202;
constexpr uint16_t kGateRefusedIec = 0x0203;
constexpr uint16_t kGateRefusedMask = 0x0204;
constexpr uint16_t kGateUnset = 0xFFFF;

// Exit reasons of a running handler.
constexpr uint32_t kExitNone = 0;
constexpr uint32_t kExitRequested = 1;  // return from exception
constexpr uint32_t kExitThreadSwitch = 2;  // the handler switched threads by system call
constexpr uint32_t kExitSentinel = 3;   // delivered with the sentinel EPC

// One record per delivery.
struct IrqContextRecord {
  uint64_t sequence;
  uint64_t cycle;            // guest cycle at delivery
  uint32_t frame;            // frame counter, low 32 bits
  uint32_t istat;            // I_STAT at delivery
  uint32_t imask;            // I_MASK at delivery
  uint32_t sr;               // SR before the exception entry
  uint32_t title_word;       // guest word at 0x80079D44 (a title variable, for diagnosis)
  uint32_t cdrom_dma_armed;  // 1 when the CD-ROM DMA channel is armed
  uint32_t vblank;           // 1 when VBlank (bit 0) is pending and enabled
  uint32_t dma_depth;        // the DMA controller's active-transfer depth
  uint32_t interrupted_pc;   // poll-site pc, else resume hint (may be 0)
  uint32_t epc;              // EPC written
  uint32_t exit_pc;          // context pc after the handler
  uint32_t exit_reason;
  uint32_t same_thread;
  uint32_t restored;         // registers restored (1) or kept (0)
  uint32_t v0_exit, v0_saved;
  uint32_t v1_exit, v1_saved;
  uint32_t ra_exit, ra_saved;
  uint32_t restarts;         // handler restarts (escape value 2)
  uint32_t sp;               // sp at delivery
  uint32_t poll_kind;        // poll-site kind
  uint32_t zero;
  uint64_t exit_cycle;       // guest cycle at handler exit
};

// Per-source delivery statistics: I_STAT bits 0-10, then one slot for
// deliveries with no hardware source.
constexpr uint32_t kIrqSourceSlots = 12;

struct IrqDeliveryStats {
  uint64_t polls;
  uint64_t masked_polls;        // interrupt pending but masked by SR
  uint64_t idle_polls;          // nothing pending
  uint64_t gate_checks;
  uint64_t deliveries;
  uint64_t vblank_deliveries;
  uint64_t cdrom_deliveries;
  uint64_t handler_entries;
  uint64_t nested_refusals;
  uint64_t nested_refusal_reason[4];  // nesting limit, exit requested, exit reason set, IEc clear
  uint64_t handler_cycles_total;
  uint64_t handler_exits;
  uint64_t source_deliveries[kIrqSourceSlots];
  uint64_t source_cycles[kIrqSourceSlots];
  uint64_t unwinds_dropped;     // pending unwind requests dropped by a delivery
  uint64_t pending_answers[6];  // deferred switch; deliverable; nothing; masked; deadline; in handler
  uint64_t deferred_switches;   // switches deferred by a handler
  uint64_t deferred_completed;  // deferred switches completed at a later poll
};

struct IrqDeliveryState {
  RelaxedAtomic<uint8_t> in_handler;  // 1 while a delivered interrupt's handler runs (the profiler samples it)
  uint32_t vblank_phase;            // guest cycles since the last VBlank; the VBlank tick subtracts periods
  uint32_t video_pal;               // guest video standard: 1 PAL, 0 NTSC; set by the GPU's display mode
  uint32_t vblank_period = kVblankPeriodNtsc;  // guest cycles per frame
  uint32_t line_cycles = kLineCyclesNtsc;      // guest cycles per scanline
  uint32_t frame_lines = kFrameLinesNtsc;      // scanlines per frame
  uint32_t video_standard_changes;  // PAL/NTSC switches
  uint32_t safe_point_services;     // poll-point safe-point services since the last VBlank (the VBlank tick zeroes it)
  // ---- Poll site and resume pcs ----
  uint32_t poll_site_pc;            // guest pc the poll's caller set for its duration; 0 = none
  uint32_t poll_site_kind;          // 1..7 while a typed poll runs, 0 = no poll site
  uint32_t last_resume_pc;          // pc of the last poll that reached the gate or ran the idle skip
  uint32_t resume_hint;             // pc set by psx_irq_branch_poll (the branch target) for one poll
  uint64_t last_poll_cycle = ~uint64_t(0);  // guest cycle of that poll
  uint32_t host_call_depth;         // host calls into guest code in progress (native mod services)
  // ---- The running handler ----
  uint32_t exit_requested;          // leave the running handler at the next exit check
  uint32_t exit_reason;             // kExit*
  uint32_t delivered_epc;           // EPC written at the last delivery
  HostEscapePoint handler_escape;   // target of the jumps that leave a running handler
  uint64_t escape_generation;       // incremented at every delivery
  int32_t pending_fiber_escape;     // legacy fiber mode only (not built): always 0
  uint64_t delivery_deadline;       // no delivery before this guest cycle; 0 = none
  int32_t delivery_nesting;         // handlers running (at most 2)
  // ---- Deferred thread switch ----
  uint8_t deferred_pending;         // a switch made by a handler waits for a plain poll
  uint32_t deferred_to_tcb;         // TCB the handler made current
  uint32_t deferred_from_tcb;       // TCB current at delivery
  // ---- Poll counters ----
  uint32_t quiet_polls;             // polls with nothing deliverable; drives the every-16,384th service
  uint64_t gate_evaluations;        // polls that reached the gate
  int32_t poll_depth;               // polls in progress that reached the gate (bus and lockstep read it)
  uint16_t gate_state = kGateUnset; // last gate decision
  uint32_t last_istat;              // I_STAT last reported to the event ring
  uint64_t irq_context_seq;         // records written to the IRQ context ring
  uint32_t tcb_reloads_outside_handler;  // change-thread reloads (invalid target) outside a handler
  IrqDeliveryStats stats;
};
extern IrqDeliveryState g_irq_delivery;
extern IrqContextRecord g_irq_context_ring[kIrqContextRingSize];

inline uint8_t psx_irq_in_handler() { return g_irq_delivery.in_handler; }

// ---- Poll site and resume pcs ----
uint32_t psx_irq_poll_site_kind();
uint32_t psx_irq_poll_site_pc();
// Callers of the poll point set the site for the poll's duration and put
// the previous one back afterwards.
void psx_irq_set_poll_site_kind(uint32_t kind);
void psx_irq_set_poll_site_pc(uint32_t pc);
uint32_t psx_irq_resume_hint();
uint32_t psx_irq_last_resume_pc();
// Non-zero word-aligned pc: sets both the resume hint and the last resume pc.
void psx_irq_set_resume_hint(uint32_t pc);
// Zeroes both and forgets the last poll cycle.
void psx_irq_clear_resume_hint();

// ---- Host-call depth (native mod services calling guest code) ----
void psx_irq_host_call_enter();
uint32_t psx_irq_host_call_leave();
uint32_t psx_irq_host_call_depth();
void psx_irq_host_call_set(uint32_t n);
void psx_irq_host_call_reset();

// ---- Queries ----
uint64_t psx_irq_last_poll_cycle();
uint64_t psx_irq_gate_evaluations();
uint32_t psx_irq_quiet_polls();
uint64_t psx_irq_delivery_generation();
// FNV-1a 64 over the phase, the VBlank tick's SIO0 reference cycle and the
// in-handler byte, each lowest byte first.
uint64_t psx_irq_state_digest(uint64_t seed);
void psx_irq_phase_snapshot(uint32_t* out_phase, uint8_t* out_in_handler);
// Fewest cycles until an enabled interrupt source fires (0xFFFFFFFF: none).
uint32_t psx_irq_cycles_to_next_event();
// Whether the machine may be captured or changed at this poll (1) or not.
int psx_irq_delivery_safe(uint32_t pc);
// The same test against the poll-site pc itself.
int psx_irq_delivery_safe_here();
// Whether native code should poll now; each answer is counted.
int psx_irq_pending(GuestCpuContext* ctx);
// Change-thread reloads of the current thread outside a handler.
uint32_t psx_irq_tcb_reloads_outside_handler();

// Three six-value readers (null out-parameters are skipped):
//   stats: gate evaluations, safe-point services, in_handler, cycles to the
//          delivery deadline, handler entries, nested refusals
//   counters: polls, masked, idle, gate evaluations, gate checks, deliveries
//   pending_stats: deferred, deliverable, nothing, masked, deadline, in handler
void psx_irq_stats(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e, uint64_t* f);
void psx_irq_counters(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e, uint64_t* f);
void psx_irq_pending_stats(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e, uint64_t* f);
// Newest IRQ context record with the VBlank flag, to stderr (self-check).
void psx_irq_dump_last_vblank_context(const char* tag);

// ---- VBlank clock and video standard ----
uint32_t psx_vblank_phase();
void psx_vblank_set_phase(uint32_t phase);
// Adds n to the phase, then runs the VBlank tick (scheduler device step).
void psx_vblank_advance(uint32_t n);
// Period - phase, or 0 once the phase has reached the period.
uint32_t psx_vblank_cycles_left();
// Switches the standard; 1 when it changed, 0 when it was already set.
int psx_video_set_pal(int pal);
uint32_t psx_video_is_pal();
uint32_t psx_video_standard_changes();

// ---- Lifecycle ----
// Start-up, before the run loop: clears delivery, the controller's words and
// the VBlank clock.
void psx_irq_init();
// After a state load or a self-check rewind: clears the delivery fields but
// keeps I_STAT, I_MASK and the phase (restored from the state).
void psx_irq_reset();
// Program-start state (tests).
void psx_irq_delivery_reset_for_tests();
