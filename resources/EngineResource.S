/* The engine resource (a binary Qt resource holding "FLASHOCX"), taken into
   the program as it is. */
        .section .rodata.velmira_engine,"a",@progbits
        .balign 16
        .globl velmira_engine_rcc
        .type velmira_engine_rcc, @object
velmira_engine_rcc:
        .incbin VELMIRA_ENGINE_RCC
        .size velmira_engine_rcc, . - velmira_engine_rcc
        .section .note.GNU-stack,"",@progbits
