/* The game's own variables, from every object of the game library, in two sections of
   the PE image that save states copy whole. Read-only data is in .rdata already; the
   template and inline variables come in .data$ and .bss$ sections of their own. The zeroed
   one takes no NOLOAD: that would mark it discardable instead of uninitialised data. */
SECTIONS
{
  .skvdata BLOCK(__section_alignment__) : { *libgame.a:*(.data .data$*) }
}
INSERT AFTER .data;
SECTIONS
{
  .skvbss BLOCK(__section_alignment__) : { *libgame.a:*(.bss .bss$* COMMON) }
}
INSERT AFTER .bss;
