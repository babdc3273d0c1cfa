// The 32 × 32 window icon as 4096 bytes of RGBA pixels, linked into read-only data.
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        ".globl quorvel_window_icon_start\n"
        "quorvel_window_icon_start:\n"
        ".incbin \"" QUORVEL_ICON_RGBA "\"\n"
        ".globl quorvel_window_icon_end\n"
        "quorvel_window_icon_end:\n"
        ".popsection\n");
