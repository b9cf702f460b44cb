/*
 * Pins the wording an error box gives an exception: when a full stop is added, and which
 * exceptions have their own text replaced by a French sentence.
 */
#include "archive/archive_error.h"
#include "archive/text.h"
#include "platform/io_error.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace dunvik {
namespace {

TEST(ErrorBoxTextTest, FullStopOnlyAfterCharactersThatSortAfterIt)
{
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Disque plein", "Disque plein."},
        {"Erreur E/S 131", "Erreur E/S 131."},
        {"Fin!", "Fin!"},
        {"Fin.", "Fin."},
        {"pour 'x'", "pour 'x'"},
        {"Accès au fichier refusé", "Accès au fichier refusé."},
        {"", ""},
    };
    // The last character decides: '1' (0x31) sorts after '.' (0x2E) and gets a full stop, '!'
    // (0x21) and the quote (0x27) do not. In UTF-8 'é' ends in byte 0xA9, negative where char is
    // signed, so a signed comparison would leave its full stop out.
    for (const Case& c : cases)
        EXPECT_EQ(WithFullStop(c.message), c.shown);
}

TEST(ErrorBoxTextTest, MemoryExhaustionNeverShowsTheLibrarysText)
{
    EXPECT_EQ(ErrorBoxText(std::bad_alloc()), "Mémoire insuffisante.");
    EXPECT_EQ(ErrorBoxText(std::length_error("cannot create std::vector larger than max_size()")),
              "Mémoire insuffisante.");
}

TEST(ErrorBoxTextTest, RefusalsAreToldExactlyAndFileSystemErrorsInFrench)
{
    // A refusal comes back untouched: its last character, ']', sorts after '.', so WithFullStop
    // would have added one.
    EXPECT_EQ(ErrorBoxText(ArchiveError(ArchiveError::Kind::Refused, "Impossibler de trouver le fichier DIR!\n\n[/a]")),
              "Impossibler de trouver le fichier DIR!\n\n[/a]");
    EXPECT_EQ(ErrorBoxText(IoError(IoError::DiskFull)), "Disque plein.");
    EXPECT_EQ(
        ErrorBoxText(std::filesystem::filesystem_error("remove", std::make_error_code(std::errc::permission_denied))),
        "Accès au fichier refusé.");
}

}  // namespace
}  // namespace dunvik
