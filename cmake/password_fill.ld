/* Bytes of FFh where the password's substitution table starts reading a sanitizer build of keld.
   The table is complete only when FFh is read before every other byte value has been taken; the
   sanitizer's thousands of exported symbols fill the program's first 80 KB with every value but
   FFh, so without these no password could protect a file behind such a program. */
SECTIONS
{
  .keld_password_fill : { BYTE(0xFF) FILL(0xFF); . = . + 2047; }
}
INSERT BEFORE .gnu.hash;
