# Kernel data that the translated routines derive and rely on: the handler
# chain records of root counters 0 to 3, of the hardware interrupt event
# dispatcher and of the system-call handler (0x45EC-0x464B).  Each record:
# next, service function, check function, a fourth word (0).
        .include "check.inc"
        .text
__sect_base:
        .macro  RECORD service, check
        .word   0, \service, \check, 0
        .endm
        AT      0x45EC
counter0_record:    RECORD  0x1C6C, 0x1B7C      # acknowledge, test of counter 0
        AT      0x45FC
counter1_record:    RECORD  0x1C38, 0x1B24
        AT      0x460C
counter2_record:    RECORD  0x1C04, 0x1ACC
        AT      0x461C
counter3_record:    RECORD  0x1BD0, 0x1A74      # vertical blank
        AT      0x462C
# GUESS: the dispatcher always returns 0, so it stands as the check function
# with no service function
irq_event_record:   RECORD  0, 0x16E4
        AT      0x463C
syscall_record:     RECORD  0, 0x1F6C            # the handler is a check function
