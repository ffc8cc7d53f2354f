// The statement that runs now, as the failure reports name it: its word and its
// channel. Each output and input statement, connection and release notes itself as
// it starts, so that a failure for want of memory can name it.
#pragma once

namespace textio {

enum class StatementWord { Read, Write, Open, Close };

struct RunningStatement {
  StatementWord word;
  const char* channelName;
};

// Before the first statement, the first output statement on the console.
inline RunningStatement runningStatement{StatementWord::Write, "CON"};

inline void noteStatement(StatementWord word, const char* channelName) {
  runningStatement = {word, channelName};
}

}  // namespace textio
