#include "shared_work.h"

#include "archive_error.h"
#include "platform/file.h"

namespace dunvik {
namespace {

SharedWorkSettler& Settler()
{
    static SharedWorkSettler settler;
    return settler;
}

thread_local bool inHand = false;

}  // namespace

std::string SharedWorkMarker(const std::string& imgPath)
{
    return FolderOf(imgPath) + "." + FileNameOf(imgPath) + ".dunvik-shared";
}

void SetSharedWorkSettler(SharedWorkSettler settler) { Settler() = std::move(settler); }

std::string SettleSharedWork(const std::string& imgPath)
{
    if (inHand || !StatusOfName(SharedWorkMarker(imgPath)).exists)
        return {};
    if (!Settler())
        throw ArchiveError(ArchiveError::Kind::Refused,
                           "Une installation ou une désinstallation de mod interrompue touche cette archive : "
                           "« dunvik-cli game » sur le dossier du jeu la termine ou l'annule. Rien n'a été changé.");
    SharedWorkInHand settling;
    return Settler()(imgPath);
}

SharedWorkInHand::SharedWorkInHand() : previous_(inHand) { inHand = true; }

SharedWorkInHand::~SharedWorkInHand() { inHand = previous_; }

}  // namespace dunvik
