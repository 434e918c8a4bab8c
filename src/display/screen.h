// Screens: named sets of windows, one of which fills the terminal at a
// time. The list first_screen runs from most to least recently shown.
#pragma once

#include "text/records.h"

Screen* init_screen(const char* name, Buffer* bp); // new screen at the end of the list, or null
int select_screen(Screen* sp, int announce);
Screen* lookup_screen(const char* name);
void free_screen(Screen* sp);
void unlist_screen(Screen* sp);
void refresh_screen(Screen* sp);
int screenlist();

int find_screen(int f, int n);   // find-screen
int cycle_screens(int f, int n); // cycle-screens
int delete_screen(int f, int n); // delete-screen
int rename_screen(int f, int n); // rename-screen
int list_screens(int f, int n);  // list-screens

// The terminal changed size: every screen and its windows are fitted to
// it. fit_pending_size only fits (TRUE when there was a change);
// screen_resized also redraws, prompt or listing included.
int fit_pending_size();
void screen_resized();
