// Encryption: the cipher, the key prompt and its safeguards, and files
// written and read back through a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "display/input.h"
#include "file/crypt.h"
#include "file/filecmd.h"
#include "file/fileio.h"
#include "harness.h"
#include "keys.h"
#include "scratch.h"
#include "text/alloc.h"
#include "text/buffer.h"

namespace {

using namespace std::string_literals;

// Takes text by value, so the caller's string stays as it was while ecrypt changes the copy in
// place. Because every call starts from the same state, a second call on the result gives the text
// back.
std::string cipher(std::string text)
{
    // The null call puts the cipher back to its starting state. Without it the result would depend
    // on whatever was enciphered before.
    ecrypt(nullptr, 0);
    ecrypt(text.data(), (int)text.size());
    return text;
}

// The form in which a buffer holds its key: the typed key enciphered from the starting state.
std::string stored(const char* key) { return cipher(key); }

// What the file layer makes of text once a key reset for `key` is done.
std::string under_key(const char* key, std::string text)
{
    // Running the key through the cipher moves the state to where the text must start. The
    // enciphered copy of the key itself is thrown away.
    std::string k = key;
    ecrypt(nullptr, 0);
    ecrypt(k.data(), (int)k.size());
    ecrypt(text.data(), (int)text.size());
    return text;
}

TEST(Cipher, IsItsOwnInverseAndTouchesOnlyPrintables)
{
    // Space and ~ are the two ends of the printable range, 32 and 126. The s suffix keeps the
    // bytes after the embedded NUL, which a plain literal would lose.
    const std::string texts[] = {
        "Hello, world!",
        " ~",
        "tabs\tand\x1b escapes\r",
        "n\0ul \x7f del \x80\xff high"s,
        std::string(300, 'a'),
        "",
    };
    for (const auto& t : texts) {
        std::string e = cipher(t);
        ASSERT_EQ(e.size(), t.size());
        for (size_t i = 0; i < t.size(); ++i) {
            // Unsigned, so that \x80 and \xff count as 128 and 255, above the range, and not as
            // negative numbers.
            unsigned char c = t[i], x = e[i];
            if (c < 32 || c > 126) {
                EXPECT_EQ(x, c) << "byte " << i << " of \"" << t << "\"";
            } else {
                EXPECT_TRUE(x >= 32 && x <= 126);
            }
        }
        EXPECT_EQ(cipher(e), t);
    }
    // The running state makes equal characters encipher differently.
    std::string a = cipher(std::string(300, 'a'));
    EXPECT_GT(a.find_first_not_of(a[0]), 0u);
    // npos would mean that all 300 bytes came out equal to the first.
    EXPECT_NE(a.find_first_not_of(a[0]), std::string::npos);
}

TEST(Cipher, StateRunsOnAcrossCalls)
{
    std::string whole = cipher("abcdefgh");
    std::string parts = "abcdefgh";
    ecrypt(nullptr, 0);
    ecrypt(parts.data(), 3);
    // No reset comes between the calls, so 'd' meets the state that "abc" left, just as it does in
    // the single call.
    ecrypt(parts.data() + 3, 5);
    EXPECT_EQ(parts, whole);
}

class Crypt : public EditorTest {
protected:
    TempDir dir;
};

TEST_F(Crypt, KeyPromptStoresTheKeyEncipheredAndHidesIt)
{
    ed_keys(keys("M-e sec"));
    // The comparison is exact: an echo of the typed "sec" after the prompt would fail it.
    EXPECT_EQ(ed_prompt(), "Encryption String:");
    EXPECT_EQ(curbp->key[0], 0) << "an aborted prompt sets no key";

    ed_keys(keys("M-e secret ^M"));
    EXPECT_EQ(std::string(curbp->key), stored("secret"));
    EXPECT_NE(std::string(curbp->key), "secret");
    EXPECT_FALSE(curbp->modes & MDCRYPT) << "a key alone does not set the mode";

    // A shorter key replaces the longer one completely.
    ed_keys(keys("M-e ab ^M"));
    EXPECT_EQ(std::string(curbp->key), stored("ab"));
    // The string comparison stops at the NUL in slot 2, so it cannot see remains of the six-byte
    // key in slots 3 to 5. This loop looks at them.
    for (int i = 3; i < NKEY; ++i)
        ASSERT_EQ(curbp->key[i], 0) << "old key byte left at " << i;
}

TEST_F(Crypt, EmptyKeyIsRefused)
{
    ed_keys(keys("M-e secret ^M"));
    ed_keys(keys("M-e ^K")); // ^K: an empty answer that counts as given
    EXPECT_EQ(ed_message()[0], '%');
    EXPECT_EQ(std::string(curbp->key), stored("secret"));
}

TEST_F(Crypt, KeyIsNotRecordedInAKeyboardMacro)
{
    // The letters q, z and w occur in the key and nowhere else in these keystrokes, so finding one
    // in the macro store means the key leaked into it.
    ed_keys(keys("^X( ab M-e qzw ^M cd ^X)"));
    EXPECT_EQ(std::string(curbp->key), stored("qzw"));
    std::string recorded;
    for (int* p = kbdm; p < kbdend; ++p)
        recorded += (char)*p;
    // The literal is split because a hex escape takes in all hex digits that follow: e, c and d
    // would join \x1b.
    EXPECT_EQ(recorded, "ab\x1b"
                        "ecd\x18)");
    // Scans the whole store, not just up to kbdend, because letters recorded and then dropped
    // would still lie behind the end.
    for (int i = 0; i < NKBDM; ++i)
        ASSERT_TRUE(kbdm[i] != 'q' && kbdm[i] != 'z' && kbdm[i] != 'w') << "slot " << i;
}

TEST_F(Crypt, CommandLineKeyIsBlankedInTheArguments)
{
    // A writable array, since cmdline_key clears the key where it stands. Only the part from arg +
    // 2 is handed over, so "-k" survives.
    char arg[] = "-khidden";
    ASSERT_EQ(cmdline_key(arg + 2), TRUE);
    EXPECT_EQ(std::string(arg, 2), "-k");
    for (size_t i = 2; i < sizeof arg; ++i)
        EXPECT_EQ(arg[i], 0);
    Buffer* bp = bfind("other", TRUE, 0);
    apply_cmdline_key(bp);
    EXPECT_TRUE(bp->modes & MDCRYPT);
    EXPECT_EQ(std::string(bp->key), stored("hidden"));

    char empty[] = "";
    // An empty key is refused, and the earlier "hidden" does not reach the next buffer either: its
    // mode stays off.
    EXPECT_EQ(cmdline_key(empty), FALSE);
    Buffer* bp2 = bfind("third", TRUE, 0);
    apply_cmdline_key(bp2);
    EXPECT_FALSE(bp2->modes & MDCRYPT);
}

TEST_F(Crypt, WipedKeyLeavesNoByte)
{
    std::strcpy(curbp->key, "abcdef");
    wipe_buffer_key(curbp);
    for (int i = 0; i < NKEY; ++i)
        ASSERT_EQ(curbp->key[i], 0);
}

TEST_F(Crypt, FileRoundTripWithTheSameKey)
{
    const std::string text = "first line\n\n\ttabbed \xe9\xff\nlast ~ line";
    ed_load(text);
    curbp->modes |= MDCRYPT;
    // The key field is filled directly, so it must be given the enciphered form that the prompt
    // would leave there.
    std::strcpy(curbp->key, stored("k1").c_str());
    std::string path = dir.file("secret.txt");
    ASSERT_EQ(writeout(path.c_str(), "w"), TRUE);

    std::string raw = get(path);
    // The one byte more is the newline written after the last line, which the text lacks.
    ASSERT_EQ(raw.size(), text.size() + 1);
    EXPECT_EQ(raw.find("first"), std::string::npos);
    for (size_t i = 0; i < text.size(); ++i) {
        if ((unsigned char)text[i] < 32 || (unsigned char)text[i] > 126) {
            EXPECT_EQ(raw[i], text[i]);
        }
    }

    // Emptied first, so that the text shown afterwards can only have come from the file.
    ed_load("");
    ASSERT_EQ(readin(path.c_str(), TRUE), TRUE);
    EXPECT_EQ(ed_show(), "|" + text);

    // Another key reads printable noise in the same line structure.
    std::strcpy(curbp->key, stored("k2").c_str());
    ASSERT_EQ(readin(path.c_str(), TRUE), TRUE);
    // Drops the point mark "|" that ed_show puts in front, so that offsets agree with those in
    // text.
    std::string other = ed_show().substr(1);
    ASSERT_EQ(other.size(), text.size());
    EXPECT_NE(other, text);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_EQ(other[i], '\n');
        }
    }
}

TEST_F(Crypt, ModeWithoutKeyAsksOnSave)
{
    ed_load("hush");
    curbp->modes |= MDCRYPT;
    std::string path = dir.file("asked.txt");
    std::strcpy(curbp->file_name, path.c_str());
    // Set by hand because ed_load leaves the buffer marked unchanged.
    curbp->flags |= BUF_CHANGED;
    ed_keys(keys("^X^S pw"));
    EXPECT_EQ(ed_prompt(), "Encryption String:");
    EXPECT_NE(get(path), "hush\n") << "an aborted key prompt writes nothing";

    ed_keys(keys("^X^S pw ^M"));
    EXPECT_EQ(std::string(curbp->key), stored("pw"));
    std::string raw = get(path);
    EXPECT_EQ(raw.size(), 5u);
    EXPECT_NE(raw, "hush\n");
    // The cipher is its own inverse, so running the four stored bytes from the state the key
    // leaves gives the text back. The fifth byte is the newline, left out here.
    EXPECT_EQ(under_key("pw", raw.substr(0, 4)), "hush") << "written from the state the key leaves";
}

TEST_F(Crypt, PlainWithoutTheModeEvenWithAKey)
{
    ed_load("open text");
    // The key is present but MDCRYPT is not set: the mode alone decides whether writeout
    // enciphers.
    std::strcpy(curbp->key, stored("k").c_str());
    std::string path = dir.file("plain.txt");
    ASSERT_EQ(writeout(path.c_str(), "w"), TRUE);
    EXPECT_EQ(get(path), "open text\n");
}

} // namespace
