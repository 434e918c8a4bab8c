// The message line: the bottom terminal row, written directly through the
// driver with its own small formatter. It also keeps the believed position
// of the terminal cursor, which redisplay shares.
#pragma once

extern int ttrow, ttcol;   // where the terminal cursor is believed to be
extern int discmd;         // messages are shown
extern int mpresf;         // a message is on the message line
extern char lastmesg[128]; // the last message as shown, NUL-terminated
extern char* lastptr;      // where the next recorded character goes
void mlwrite_init();       // start values: messages on, nothing shown

void movecursor(int row, int col);
void mlerase();
void mlferase();                    // erase even while messages are off
void mlwrite(const char* fmt, ...); // %d %D %o %x %s %f, %% for "%"
void mlforce(const char* text);     // verbatim, even while messages are off
void mlabort(const char* text);     // the same, for messages that end an operation
void mlputs(const char* text);
void mlputi(int value, int radix);   // radix 2 to 16
void mlputli(long value, int radix); // radix 2 to 10
void mlputf(int value);              // value / 100 with two decimals
void mlout(int c);                   // one raw character, recorded; caller advances ttcol
// How a byte shows on the message line, in out (5 bytes): control bytes
// as "^" and the byte XOR 64, C1 bytes (128 to 159) as "^!" and the form
// of the byte less 128, any other byte as itself. Returns the columns.
int mlform(int c, char* out);
