/*
 * Builds a failed file operation's text: action, quoted path, then the system's reason.
 */
#include "platform/errors.h"

#include "platform/sysutils.h"

EInOutError::EInOutError(const std::string& action, const std::string& path, int systemError)
    : Exception(action + " \"" + path + "\": " + SysErrorMessage(systemError)),
      path_(path),
      errorCode_(systemError) {}
