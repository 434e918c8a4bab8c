// Keyboard input and prompts: the one road from the keyboard, keyboard
// macro recording and replay, and the message-line prompts.
#pragma once

#include <string_view>

#include "text/records.h"

enum { KBD_STOP = 0, KBD_PLAY = 1, KBD_RECORD = 2 };

extern int kbdm[NKBDM];
extern int* kbdptr;
extern int* kbdend;
extern int kbdmode;
extern int kbdrep;
extern int kbdabort; // a replay was stopped by the abort key: no prefix may take it
extern int cpending, charpending;
extern int lastkey;
extern int disinp;
extern int xpos, ypos; // column and row of the last mouse key

void input_init(); // start values of the input state

// Starts a new recording: what was recorded before, pastes too, is gone.
void kbdrecord();

int ctoec(int c);
int ectoc(int c);
int tgetc();
int get_key();
// The bytes typed for the character key c that get_key last returned: in
// UTF-8 mode all of a multi-byte character, else c itself. out holds 5.
int keybytes(int c, char* out);
int getcmd();

// Line editor for a reply on the message line; eolchar is the key code
// that ends the reply (^M for plain replies, the search terminator, ...).
// A paste keeps only its first line unless lineends: then its line ends
// come in as ^M, as a quoted ^M does (search patterns and replacements).
int getstring(char* buf, int nbuf, int eolchar, bool lineends = false);

// The keyboard half of a prompt: show it (when discmd) and edit the reply.
int kbdreply(const char* prompt, char* buf, int nbuf, int eolchar);
int mlreply(const char* prompt, char* buf, int nbuf);
int mlyesno(const char* prompt);

// While one lives, a size change draws the prompt again on the new last
// row: for the prompts that wait for one key.
struct PromptRedraw {
    const char* outer_prompt;
    void (*outer_hook)();
    const char* outer_buf;
    const int* outer_len;
    explicit PromptRedraw(const char* prompt);
    ~PromptRedraw();
    PromptRedraw(const PromptRedraw&) = delete;
    PromptRedraw& operator=(const PromptRedraw&) = delete;
};
int mlprompt(const char* prompt, const char* dflt, int eolchar);
// mlprompt, then the reply read with getstring; a size change meanwhile
// draws both again.
int mlprompt_reply(const char* prompt, const char* dflt, int eolchar, char* buf, int nbuf, bool lineends = false);
int echostring(const char* text, int col, int limit);
int echostring(std::string_view text, int col, int limit); // NUL bytes shown as ^@
int echochar(int c);
// UTF-8 mode: shows the reply character s[0..n) (with its marks) on the
// message line by its width, a bad byte as its escape; returns its columns.
int echo_u8(const char* s, int n);
int u8_replywidth(const char* s, int n); // the columns echo_u8 takes for it

int ctrlg(int f, int n); // abort-command
