#pragma once
// Update packages and manifests for the tests, signed with the test key of tests/fixtures/update
// (its public half is what the test build of the update library trusts).
#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "net/PDownTestSupport.h"
#include "support/TestSupport.h"
#include "update/UpdateManifest.h"

namespace tessel::test {

inline update::PublicKey TestPublicKey() {
    const auto text = ReadFile(Fixture("update/test-key.pub.hex"));
    return update::PublicKeyFromHex(text.substr(0, 64)).value();
}

inline std::string Base64(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

/// The Ed25519 signature of `message` by the private key in the PEM file `keyFile`.
inline std::string Sign(const std::string& message,
                        const std::string& keyFile = Fixture("update/test-key.pem").string()) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(keyFile.c_str(), "r"), std::fclose);
    if (!file) throw std::runtime_error("no test key");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (!key || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    return signature;
}

/// What a manifest says; a size of 0 or an empty digest is taken from the package by the tests.
struct ManifestFields {
    std::string version = "9.0.0.1";
    std::uint64_t size = 0;
    std::string sha256;
    std::string package = "/update/Tessel-9.0.0.1.tar.gz";

    static ManifestFields WithDigest(std::string digest) {
        ManifestFields fields;
        fields.sha256 = std::move(digest);
        return fields;
    }
    static ManifestFields WithSize(std::uint64_t size) {
        ManifestFields fields;
        fields.size = size;
        return fields;
    }
};

/// The manifest text of `fields`, signed; `tamper` changes the signed text after signing.
inline std::string SignedManifest(const ManifestFields& fields, const std::string& tamperedVersion = {}) {
    const auto body = [&](const std::string& version) {
        return std::string(update::kManifestFirstLine) + "\nversion=" + version +
               "\nsize=" + std::to_string(fields.size) + "\nsha256=" + fields.sha256 + "\npackage=" + fields.package +
               "\n";
    };
    const std::string signedBody = body(fields.version);
    const std::string sent = tamperedVersion.empty() ? signedBody : body(tamperedVersion);
    return sent + "signature=" + Base64(Sign(signedBody)) + "\n";
}

/// A gzip-compressed tar of `files` (name → content; a name ending in "/" is a folder, a value
/// starting with "->" a link to the rest).
inline std::string TarGz(const std::map<std::string, std::string>& files) {
    std::string output(std::size_t{1024} * 1024 + files.size() * 64 * 1024, '\0');
    std::size_t used = 0;
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_open_memory(writer.get(), output.data(), output.size(), &used);
    for (const auto& [name, content] : files) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        if (name.back() == '/') {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
        } else if (content.rfind("->", 0) == 0) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), content.substr(2).c_str());
            archive_entry_set_perm(entry.get(), 0777);
        } else {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0755);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
        }
        archive_write_header(writer.get(), entry.get());
        if (name.back() != '/' && content.rfind("->", 0) != 0) {
            archive_write_data(writer.get(), content.data(), content.size());
        }
    }
    archive_write_close(writer.get());
    output.resize(used);
    return output;
}

/// WriteFile, creating the folders on the way.
inline void WriteFileInFolders(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, content);
}

}  // namespace tessel::test
