/*
 * Compares the protocol document with the catalogue generated from the code, and separately looks
 * for known entries in the generated text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "protocol_catalogue.h"

namespace zoo::tools {
namespace {

TEST(ProtocolCatalogueTest, TheDocumentHoldsTheCatalogueOfTheCode) {
    std::ifstream in(ZOOVANTA_PROTOCOL_DOC, std::ios::binary);
    std::stringstream document;
    document << in.rdbuf();
    // Puts the fresh catalogue into the document's own text, so an unchanged result means that the
    // document is up to date.
    auto expected = WithCatalogue(document.str(), ProtocolCatalogue());
    ASSERT_TRUE(expected.has_value()) << "docs/protocol.md lacks the catalogue's marker lines";
    // Compared as a bool, so a failure prints the hint and not two whole documents.
    EXPECT_TRUE(*expected == document.str())
        << "docs/protocol.md is out of date; run build/tools/net_catalogue/zoo_net_catalogue "
           "docs/protocol.md";
}

TEST(ProtocolCatalogueTest, TheCatalogueNamesFieldsFormsAndCalls) {
    const std::string catalogue = ProtocolCatalogue();
    // A few entries that a client author relies on, each with its form.
    for (const char* line : {
             "| 2 | `power` | signed 32-bit integer | yes |",
             "| 1 | `syncPosition` | Vec2 | no |",
             "| `PlayerController.DeployAnimal` | ",
             "command (client to server) | signed 32-bit integer, cell |",
             "call to one connection | list of animal record or absent, list of cell or absent |",
         }) {
        // Some entries are just part of a row, hence a substring search.
        EXPECT_NE(catalogue.find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace zoo::tools
