// Stands in for a sound player: writes its arguments, one per line, to the file named by
// $TESSEL_FAKE_PLAYER_LOG (whole, by a rename), and ends.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* log = std::getenv("TESSEL_FAKE_PLAYER_LOG");
    if (!log) return 2;
    const std::string partial = std::string(log) + ".partial";
    {
        std::ofstream out(partial);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    }
    return std::rename(partial.c_str(), log) == 0 ? 0 : 1;
}
