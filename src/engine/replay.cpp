#include "engine/replay.h"

#include "engine/rebound.h"

#include <cmath>
#include <cstring>

namespace {

const uint8_t magic[8] = {'B', 'O', 'L', 'V', 'E', 'X', 'R', 'P'};
const int right_bits_shift = 3;
const uint32_t longest_run = 65536;  // steps of one run: its count less one fits 16 bits
const size_t bytes_per_draw = 4;
const size_t bytes_per_run = 3;
// Where the table's numbers may stand in a snapshot of play, with room to spare.
const float farthest = 1000;

void put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

uint32_t get16(const uint8_t *p)
{
    return p[0] | (uint32_t(p[1]) << 8);
}

uint32_t get32(const uint8_t *p)
{
    return get16(p) | (get16(p + 2) << 16);
}

uint32_t bits_of(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

float float_of(uint32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

void put_state(std::vector<uint8_t> &out, const MatchState &s)
{
    put32(out, static_cast<uint32_t>(s.difficulty));
    put32(out, bits_of(s.speed_factor));
    put32(out, static_cast<uint32_t>(s.left_lives));
    put32(out, static_cast<uint32_t>(s.right_lives));
    for (float f : {s.ball_x, s.ball_y, s.ball_dx, s.ball_dy, s.left_paddle_y, s.right_paddle_y})
        put32(out, bits_of(f));
}

MatchState state_at(const uint8_t *p)
{
    MatchState s;
    s.difficulty = static_cast<int32_t>(get32(p));
    s.speed_factor = float_of(get32(p + 4));
    s.left_lives = static_cast<int32_t>(get32(p + 8));
    s.right_lives = static_cast<int32_t>(get32(p + 12));
    float *const numbers[] = {&s.ball_x,  &s.ball_y,        &s.ball_dx,
                              &s.ball_dy, &s.left_paddle_y, &s.right_paddle_y};
    for (int i = 0; i < 6; i++)
        *numbers[i] = float_of(get32(p + 16 + 4 * i));
    return s;
}

// What a snapshot of play can be: zero at program start, else a table as a
// step without a miss left it.
bool possible_snapshot(const MatchState &s)
{
    if (s.difficulty < Easy || s.difficulty > Impossible)
        return false;
    bool factor_known = s.speed_factor == 0;
    for (int r = 1; r <= 3; r++)
        factor_known |= s.speed_factor ==
                        static_cast<float>(1 + static_cast<double>(r) / speed_divisor_of_play);
    if (!factor_known)
        return false;
    for (int32_t lives : {s.left_lives, s.right_lives})
        if (lives < 0 || lives > starting_lives)
            return false;
    for (float f : {s.ball_x, s.ball_y, s.ball_dx, s.ball_dy, s.left_paddle_y, s.right_paddle_y})
        if (!std::isfinite(f) || std::fabs(f) > farthest)
            return false;
    return true;
}

uint8_t step_byte(const StepInput &left, const StepInput &right)
{
    return bits_of_input(left) | (bits_of_input(right) << right_bits_shift);
}

// A side the computer plays asks nothing of its paddle.
bool fits_mode(uint8_t byte, MatchMode mode)
{
    if (byte & ~(net_input_mask | (net_input_mask << right_bits_shift)))
        return false;
    const uint8_t moves = NetUp | NetDown;
    const bool left_moves = (byte & moves) != 0;
    const bool right_moves = ((byte >> right_bits_shift) & moves) != 0;
    switch (mode) {
    case OnePlayer:
        return !right_moves;
    case TwoPlayers:
        return true;
    case NoPlayers:
        return !left_moves && !right_moves;
    }
    return false;
}

// The match played through as the replay says, headless.
bool plays_as_it_says(const Replay &replay, std::string &problem)
{
    MatchRecord match;
    start_replayed_match(match, replay);
    for (int32_t step = 0; step < static_cast<int32_t>(replay.inputs.size()); step++) {
        if (match.phase == MatchPhase::Over) {
            problem = "it goes on after its match ended";
            return false;
        }
        const StepInputs inputs = replay_inputs(replay, step);
        StepSounds unheard = {};
        step_match(match, inputs.left, inputs.right, unheard);
        if (match.random.draws > replay.draws.size()) {
            problem = "its match needs more draws than it holds";
            return false;
        }
    }
    if (match.random.draws != replay.draws.size()) {
        problem = "it holds draws its match never makes";
        return false;
    }
    if (match_checksum(match) != replay.last_checksum) {
        problem = "its match does not end as it says";
        return false;
    }
    return true;
}

}  // namespace

void start_replay(Replay &replay, const MatchRecord &started)
{
    replay.mode = started.mode;
    replay.difficulty = started.state.difficulty;
    replay.previous = started.previous;
    replay.draws.assign(started.random.drawn, started.random.drawn + started.random.drawn_count);
    replay.inputs.clear();
    replay.last_checksum = match_checksum(started);
}

bool add_replay_step(Replay &replay, const MatchRecord &after, const StepInput &left,
                     const StepInput &right)
{
    const int32_t drawn = after.random.drawn_count;
    if (replay.inputs.size() >= size_t(largest_replay_steps) || drawn > max_draws_per_step ||
        replay.draws.size() + drawn > size_t(largest_replay_draws))
        return false;
    replay.inputs.push_back(step_byte(left, right));
    replay.draws.insert(replay.draws.end(), after.random.drawn, after.random.drawn + drawn);
    replay.last_checksum = match_checksum(after);
    return true;
}

void start_replayed_match(MatchRecord &match, const Replay &replay)
{
    start_listed_match(match, replay.mode, replay.difficulty, replay.previous, replay.draws.data(),
                       replay.draws.size());
}

StepInputs replay_inputs(const Replay &replay, int32_t step)
{
    const uint8_t byte = replay.inputs[static_cast<size_t>(step)];
    return {input_of_bits(byte & net_input_mask),
            input_of_bits((byte >> right_bits_shift) & net_input_mask)};
}

std::vector<uint8_t> replay_bytes(const Replay &replay)
{
    std::vector<uint8_t> runs;
    uint32_t run_count = 0;
    for (size_t i = 0; i < replay.inputs.size();) {
        size_t end = i + 1;
        while (end < replay.inputs.size() && replay.inputs[end] == replay.inputs[i] &&
               end - i < longest_run)
            end++;
        runs.push_back(replay.inputs[i]);
        put16(runs, static_cast<uint32_t>(end - i - 1));
        run_count++;
        i = end;
    }
    std::vector<uint8_t> out(magic, magic + sizeof magic);
    put16(out, replay_version);
    out.push_back(static_cast<uint8_t>(replay.mode));
    out.push_back(static_cast<uint8_t>(replay.difficulty));
    put_state(out, replay.previous);
    put32(out, static_cast<uint32_t>(replay.inputs.size()));
    put32(out, static_cast<uint32_t>(replay.draws.size()));
    put32(out, run_count);
    put32(out, replay.last_checksum);
    for (int32_t draw : replay.draws)
        put32(out, static_cast<uint32_t>(draw));
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

bool read_replay(const uint8_t *data, size_t size, Replay &replay, std::string &problem)
{
    if (size < replay_header_size) {
        problem = "it is too short to be a replay";
        return false;
    }
    if (std::memcmp(data, magic, sizeof magic) != 0) {
        problem = "it is not a Bolvex replay";
        return false;
    }
    if (get16(data + 8) != replay_version) {
        problem = "it was made by another version of Bolvex";
        return false;
    }
    const uint32_t mode = data[10], difficulty = data[11];
    if (mode > NoPlayers) {
        problem = "its mode is none of the game's";
        return false;
    }
    if (difficulty > Impossible || (mode == TwoPlayers && difficulty != Easy)) {
        problem = "its difficulty is none of the game's";
        return false;
    }
    const MatchState previous = state_at(data + 12);
    if (!possible_snapshot(previous)) {
        problem = "the table it starts from is impossible";
        return false;
    }
    const uint32_t steps = get32(data + 52), draw_count = get32(data + 56),
                   run_count = get32(data + 60);
    if (steps > uint32_t(largest_replay_steps) || draw_count > uint32_t(largest_replay_draws)) {
        problem = "it is longer than any replay";
        return false;
    }
    if (draw_count < 2 || run_count > steps || (steps > 0 && run_count == 0)) {
        problem = "its counts do not hold together";
        return false;
    }
    if (uint64_t(size) != replay_header_size + uint64_t(draw_count) * bytes_per_draw +
                              uint64_t(run_count) * bytes_per_run) {
        problem = "its size is not what its counts say";
        return false;
    }
    Replay read;
    read.mode = static_cast<MatchMode>(mode);
    read.difficulty = static_cast<int32_t>(difficulty);
    read.previous = previous;
    read.last_checksum = get32(data + 64);
    const uint8_t *p = data + replay_header_size;
    read.draws.reserve(draw_count);
    for (uint32_t i = 0; i < draw_count; i++, p += bytes_per_draw) {
        const uint32_t draw = get32(p);
        if (draw > 0x7fffffffu) {
            problem = "a draw is out of range";
            return false;
        }
        read.draws.push_back(static_cast<int32_t>(draw));
    }
    read.inputs.reserve(steps);
    int last_byte = -1;
    uint32_t last_length = 0;
    for (uint32_t i = 0; i < run_count; i++, p += bytes_per_run) {
        const uint8_t byte = p[0];
        const uint32_t length = get16(p + 1) + 1;
        if (!fits_mode(byte, read.mode)) {
            problem = "an input is none its mode can give";
            return false;
        }
        // The writer joins steps alike into one run as long as it may.
        if (byte == last_byte && last_length != longest_run) {
            problem = "its inputs are not written as the game writes them";
            return false;
        }
        if (read.inputs.size() + length > steps) {
            problem = "its inputs run past its last step";
            return false;
        }
        read.inputs.insert(read.inputs.end(), length, byte);
        last_byte = byte;
        last_length = length;
    }
    if (read.inputs.size() != steps) {
        problem = "its inputs end before its last step";
        return false;
    }
    if (!plays_as_it_says(read, problem))
        return false;
    replay = std::move(read);
    return true;
}
