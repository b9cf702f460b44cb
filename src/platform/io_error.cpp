/*
 * Turns failed system calls into exceptions. ThrowErrno hands an errno to IoErrorFromErrno, which
 * either picks one of the class's own codes, whose French text comes from IoMessage, or keeps the
 * errno as the code and attaches a text itself. The one-argument constructor looks its text up;
 * the two-argument one takes it as given.
 */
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
    // SeekOutOfRange has no text of its own, so it reads "Erreur E/S 131".
    default: return "Erreur E/S " + std::to_string(code);
    }
}

IoError::IoError(int code) : std::runtime_error(IoMessage(code)), code_(code) {}

IoError::IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

// Several causes share one code: a read-only file system (EROFS) and a folder opened for writing
// (EISDIR) both come out as AccessDenied.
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
    // Causes a user can act on keep their number and are told in words.
    case EWOULDBLOCK:
    case EBUSY:
    // A non-blocking flock that meets a conflicting lock fails with EWOULDBLOCK, hence the
    // wording.
    case ETXTBSY: return IoError(err, "Fichier utilisé par un autre programme");
    case ELOOP: return IoError(err, "Trop de liens symboliques (une boucle de liens)");
    case EEXIST: return IoError(err, "Le fichier existe déjà");
    case EIO: return IoError(err, "Erreur de lecture ou d'écriture sur le disque");
    case EXDEV: return IoError(err, "Les fichiers sont sur deux systèmes de fichiers différents");
    case ENOMEM: return IoError(err, "Mémoire insuffisante");
    case EOVERFLOW: return IoError(err, "Fichier trop grand");
    case ENXIO:
    case ENODEV: return IoError(err, "Périphérique absent");
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN: return IoError(err, "Le système de fichiers n'est plus joignable");
    default: return IoError(err, "Erreur E/S " + std::to_string(err));
    }
}

void ThrowErrno(int err) { throw IoErrorFromErrno(err); }

}  // namespace dunvik
