#pragma once
// Flow files tell the mailer what to send: one line per file, ended by LF. A line names the
// file by its full path, since a mailer does not run inside the outbound directory; a leading
// "-" asks the mailer to delete the file once it has been sent (used for packets).

#include <sys/types.h>

#include <string>
#include <string_view>

#include "app/SupportDefs.h"

// "-<path>\n" for a packet. B_BAD_VALUE (and nothing in *line) when the path is not absolute
// or holds a CR, LF or NUL, which would split it into lines the mailer reads differently.
status_t FlowFilePacketLine(std::string_view packetPath, std::string* line);
// "<path>\n" for an attached file, sent and left in place; the same checks.
status_t FlowFileAttachLine(std::string_view filePath, std::string* line);

// Appends `line` to the flow file at `path` (created with mode 0644 if missing) in one write.
status_t AppendFlowFileLine(const char* path, std::string_view line);
// Writes `line` in full to a flow file already open for appending at `fd`; a write that fails
// part way is cut off again, so the file never ends inside a line.
status_t WriteFlowFileLine(int fd, std::string_view line);

// For a flow file open for reading and appending at `fd`: cuts off a last line that a crash
// left without its LF (appending behind it would run two names into one line) and gives the
// size after that.
status_t TrimFlowFile(int fd, off_t* size);
// True when the flow file at `fd` holds `line` (with its LF) as one of its lines.
bool FlowFileHoldsLine(int fd, std::string_view line);
