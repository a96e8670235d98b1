#include "outputFile.h"

#include <cstdio>
#include <vector>

namespace {

std::wstring describe(const wchar_t* what, const std::wstring& path)
{
    wchar_t text[64];
    swprintf(text, 64, L" failed (error %lu)", GetLastError());
    return std::wstring(what) + L" " + path + text;
}

// A security descriptor whose only entry lets the current user read and write. Wine turns it
// into the Unix mode 0640 when it creates the file (measured with Wine 8.0: an entry for the
// user gives the group its read bit too, and no descriptor or entry takes that away), so
// nobody outside the user's group can read the copy; with no descriptor Wine would use 0666
// less the umask, readable by everyone on the machine.
class OwnerOnly {
public:
    OwnerOnly()
    {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD length = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &length);
        user_.resize(length);
        bool gotUser = length && GetTokenInformation(token, TokenUser, user_.data(), length, &length);
        CloseHandle(token);
        if (!gotUser) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE, sid) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
            return;
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        ready_ = true;
    }
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<unsigned char> user_, acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

}  // namespace

bool OutputFile::create(const std::wstring& path, const unsigned char* bytes, size_t size, std::wstring* error)
{
    close();
    std::wstring fresh = path + L".tachglow-bridge-new";
    DeleteFileW(fresh.c_str());
    static OwnerOnly ownerOnly;
    if (!ownerOnly.attributes()) {
        *error = describe(L"building an owner-only security descriptor for", path);
        return false;
    }
    // CREATE_NEW: never through a link or a file someone else left under that name.
    HANDLE h = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, ownerOnly.attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = describe(L"creating", fresh);
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(h, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
    CloseHandle(h);
    if (!ok) {
        *error = describe(L"writing", fresh);
        DeleteFileW(fresh.c_str());
        return false;
    }
    if (!MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = describe(L"renaming it to", path);
        DeleteFileW(fresh.c_str());
        return false;
    }
    file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        file_ = nullptr;
        *error = describe(L"opening", path);
        return false;
    }
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    view_ = mapping_ ? static_cast<unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
    if (!view_) {
        *error = describe(L"mapping", path);
        close();
        return false;
    }
    path_ = path;
    size_ = size;
    return true;
}

void OutputFile::close()
{
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (file_) CloseHandle(file_);
    view_ = nullptr;
    mapping_ = nullptr;
    file_ = nullptr;
    size_ = 0;
}

void OutputFile::remove()
{
    bool had = view_ != nullptr;
    close();
    if (had) DeleteFileW(path_.c_str());
}
