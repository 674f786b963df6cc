#include "match/step_log.h"

#include "bolvex_version.h"

#include <cstdio>

namespace {

std::string log_path;
std::FILE *log_file = nullptr;
bool log_failed = false;

const char *const mode_names[3] = {"one player", "two players", "no players"};
const char *const difficulty_names[4] = {"Easy", "Medium", "Hard", "Impossible"};

}  // namespace

void use_step_log(const std::string &path)
{
    log_path = path;
}

void log_match_start(const MatchRecord &started, const std::string &what)
{
    if (log_path.empty() || log_failed)
        return;
    if (!log_file) {
        log_file = std::fopen(log_path.c_str(), "w");
        if (!log_file) {
            log_failed = true;
            std::fprintf(stderr, "bolvex: cannot write the step log %s\n", log_path.c_str());
            std::fflush(stderr);
            return;
        }
    }
    std::fprintf(log_file,
                 "# Bolvex %s: %s, %s%s%s: step, left input, right input, checksum "
                 "after it\n",
                 BOLVEX_VERSION, what.c_str(), mode_names[started.mode],
                 started.mode == TwoPlayers ? "" : ", ",
                 started.mode == TwoPlayers ? "" : difficulty_names[started.state.difficulty]);
    std::fflush(log_file);
}

void log_step(const MatchRecord &after, const StepInput &left, const StepInput &right)
{
    log_step_line(after.step - 1, bits_of_input(left), bits_of_input(right), match_checksum(after));
}

void log_step_line(int32_t step, uint8_t left_bits, uint8_t right_bits, uint32_t checksum_after)
{
    if (!log_file)
        return;
    std::fprintf(log_file, "%d %d %d %08x\n", step, left_bits, right_bits, checksum_after);
    // Readable while the match goes on; a replay's lines end with its last.
    std::fflush(log_file);
}
