#include "io_error.h"

#include <cerrno>

namespace dunvik {

std::string IoMessage(int code)
{
    switch (code) {
    case IoError::FileNotFound: return "Fichier introuvable";
    case IoError::BadFileName: return "Nom de fichier incorrect";
    case IoError::TooManyFiles: return "Trop de fichiers ouverts";
    case IoError::AccessDenied: return "Accès au fichier refusé";
    case IoError::ReadPastEnd: return "Lecture au-delà de la fin de fichier";
    case IoError::DiskFull: return "Disque plein";
    default: return "Erreur E/S " + std::to_string(code);
    }
}

IoError::IoError(int code) : std::runtime_error(IoMessage(code)), code_(code) {}

IoError::IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

IoError IoErrorFromErrno(int err)
{
    switch (err) {
    case ENOENT: return IoError(IoError::FileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return IoError(IoError::BadFileName);
    case EMFILE:
    case ENFILE: return IoError(IoError::TooManyFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return IoError(IoError::AccessDenied);
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return IoError(IoError::DiskFull);
    default: return IoError(err, "Erreur E/S " + std::to_string(err));
    }
}

void ThrowErrno(int err) { throw IoErrorFromErrno(err); }

}  // namespace dunvik
