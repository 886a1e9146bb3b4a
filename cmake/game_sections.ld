/* The game's own variables, from every object of the game library, in two sections of
   their own that save states copy whole. Read-only data stays where it was: the globs
   take every .data section but .data.rel.ro and .data.rel.ro.*. */
SECTIONS
{
  /* The unwinder's pointer to the personality routine is the process's own: it is never
     saved, whichever object of the game library the linker takes it from. */
  .skvunwind : { *libgame.a:*(.data.rel.local.DW.ref.*) }
  .skvdata : ALIGN(64)
  {
    *libgame.a:*(.data .data.[!r]* .data.r .data.r[!e]* .data.re .data.re[!l]* .data.rel .data.rel[!.]*
                 .data.rel.[!r]* .data.rel.r .data.rel.r[!o]* .data.rel.ro[!.]*)
  }
}
INSERT AFTER .data;
SECTIONS
{
  .skvbss (NOLOAD) : ALIGN(64) { *libgame.a:*(.bss .bss.* COMMON) }
}
INSERT BEFORE .bss;
