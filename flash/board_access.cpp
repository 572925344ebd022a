// Board and chipset access: see board_access.h.
