// Writes the generated catalogue into docs/protocol.md:
//   zoo_net_catalogue <path to docs/protocol.md>
// The net test "ProtocolCatalogueTest" fails while the committed document differs.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "protocol_catalogue.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <docs/protocol.md>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream document;
    document << in.rdbuf();
    auto updated = zoo::tools::WithCatalogue(document.str(), zoo::tools::ProtocolCatalogue());
    if (!updated) {
        std::fprintf(stderr, "%s lacks the catalogue's begin and end lines\n", argv[1]);
        return 1;
    }
    std::ofstream(argv[1], std::ios::binary) << *updated;
    return 0;
}
