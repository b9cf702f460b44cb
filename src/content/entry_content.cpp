#include "entry_content.h"

#include "archive/text.h"
#include "byte_reader.h"

#include <algorithm>
#include <cstring>

namespace dunvik {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, const char* tag)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), tag, 4) == 0;
}

bool IsTextByte(std::uint8_t byte) { return byte >= 0x20 || byte == '\t' || byte == '\r' || byte == '\n'; }

// The bytes up to the padding of zeros that fills the entry's last sector.
std::span<const std::uint8_t> WithoutPadding(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* nul = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
    return nul ? bytes.first(static_cast<std::size_t>(nul - bytes.data())) : bytes;
}

// A collision file is one model after another, each "COLL" (or "COL2" to "COL4"), the size of the
// rest, a 22-byte name and a 16-bit model number; zeros fill the end.
std::vector<CollisionModel> ReadCollisions(std::span<const std::uint8_t> bytes)
{
    std::vector<CollisionModel> models;
    ByteReader reader(bytes);
    while (reader.Remaining() >= 8) {
        std::span<const std::uint8_t> tag = reader.Bytes(4, "la marque du modèle de collision");
        if (std::all_of(tag.begin(), tag.end(), [](std::uint8_t byte) { return byte == 0; }))
            break;
        CollisionModel model;
        if (std::memcmp(tag.data(), "COLL", 4) == 0)
            model.version = 1;
        else if (std::memcmp(tag.data(), "COL", 3) == 0 && tag[3] >= '2' && tag[3] <= '4')
            model.version = tag[3] - '0';
        else
            throw ContentError("Le modèle de collision n° " + std::to_string(models.size() + 1) +
                               " ne commence pas par une marque COLL, COL2, COL3 ou COL4.");
        std::uint32_t size = reader.U32("la taille du modèle de collision");
        if (size < 24)
            throw ContentError("Le modèle de collision n° " + std::to_string(models.size() + 1) + " est trop court.");
        ByteReader model_bytes(reader.Bytes(size, "le modèle de collision"));
        model.name = model_bytes.Name(22, "le nom du modèle");
        models.push_back(model);
    }
    return models;
}

// Sections of an "ANPK" package: a four-letter tag and the size of what follows, kept on 4 bytes.
std::span<const std::uint8_t> AnpkSection(ByteReader& reader, const char* tag, const char* what)
{
    std::span<const std::uint8_t> found = reader.Bytes(4, what);
    if (std::memcmp(found.data(), tag, 4) != 0)
        throw ContentError(std::string("Marque ") + tag + " attendue pour " + what + ".");
    std::uint32_t size = reader.U32(what);
    std::span<const std::uint8_t> data = reader.Bytes(size, what);
    reader.Skip(std::min<std::size_t>((4 - size % 4) % 4, reader.Remaining()), what);
    return data;
}

AnimationPackage ReadAnpk(std::span<const std::uint8_t> bytes)
{
    AnimationPackage package;
    package.version = 1;
    ByteReader file(bytes);
    ByteReader reader(AnpkSection(file, "ANPK", "le paquet d'animations"));
    ByteReader info(AnpkSection(reader, "INFO", "l'en-tête du paquet"));
    std::uint32_t count = info.U32("le nombre d'animations");
    package.name = info.Name(info.Remaining(), "le nom du paquet");
    for (std::uint32_t i = 0; i < count; ++i) {
        ByteReader name(AnpkSection(reader, "NAME", "le nom d'une animation"));
        package.animations.push_back(name.Name(name.Remaining(), "le nom d'une animation"));
        AnpkSection(reader, "DGAN", "une animation");
    }
    return package;
}

// "ANP3": a 24-byte package name and a count, then each animation: a 24-byte name, its objects'
// count, its frame data size and flags, and each object: a 24-byte name, its frame type, frame
// count and bone, then its frames (compressed 10 bytes without translation, 16 with; uncompressed
// 20 and 32).
AnimationPackage ReadAnp3(std::span<const std::uint8_t> bytes)
{
    AnimationPackage package;
    package.version = 3;
    ByteReader file(bytes);
    file.Skip(4, "la marque du paquet");
    ByteReader reader(file.Bytes(file.U32("la taille du paquet"), "le paquet d'animations"));
    package.name = reader.Name(24, "le nom du paquet");
    std::uint32_t count = reader.U32("le nombre d'animations");
    for (std::uint32_t i = 0; i < count; ++i) {
        package.animations.push_back(reader.Name(24, "le nom d'une animation"));
        std::uint32_t objects = reader.U32("le nombre d'objets");
        reader.Skip(8, "l'en-tête d'une animation");
        for (std::uint32_t object = 0; object < objects; ++object) {
            reader.Skip(24, "le nom d'un objet");
            std::uint32_t frameType = reader.U32("le type d'image clé");
            std::uint32_t frames = reader.U32("le nombre d'images clés");
            reader.Skip(4, "l'os d'un objet");
            static constexpr std::uint32_t FrameSizes[] = {0, 10, 16, 20, 32};
            if (frameType == 0 || frameType > 4)
                throw ContentError("Type d'image clé inconnu : " + std::to_string(frameType) + ".");
            reader.Skip(std::uint64_t{frames} * FrameSizes[frameType], "les images clés");
        }
    }
    return package;
}

// "bnry", the count of each kind of item, then their offsets; instances are 40 bytes, parked
// cars 48.
BinaryPlacement ReadBinaryPlacement(std::span<const std::uint8_t> bytes)
{
    ByteReader reader(bytes, 4);
    BinaryPlacement placement;
    placement.instances = reader.U32("le nombre d'instances");
    reader.Skip(12, "l'en-tête");
    placement.carGenerators = reader.U32("le nombre de véhicules garés");
    reader.Skip(4, "l'en-tête");
    std::uint32_t instancesAt = reader.U32("la position des instances");
    reader.Skip(28, "l'en-tête");
    std::uint32_t carsAt = reader.U32("la position des véhicules garés");
    ByteReader(bytes, std::min<std::size_t>(instancesAt, bytes.size()))
        .Need(std::uint64_t{placement.instances} * 40, "la liste des instances");
    ByteReader(bytes, std::min<std::size_t>(carsAt, bytes.size()))
        .Need(std::uint64_t{placement.carGenerators} * 48, "la liste des véhicules garés");
    return placement;
}

std::vector<std::string> FirstLines(std::span<const std::uint8_t> bytes)
{
    std::vector<std::string> lines;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!text.empty() && lines.size() < TextLinesShown) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string Names(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + (name.empty() ? std::string("(sans nom)") : DisplayName(name));
    return text;
}

}  // namespace

std::string TypeName(ContentType type)
{
    switch (type) {
    case ContentType::Empty: return "vide";
    case ContentType::TextureDictionary: return "txd";
    case ContentType::Model: return "dff";
    case ContentType::RenderWare: return "rw";
    case ContentType::Collision: return "col";
    case ContentType::Animation: return "ifp";
    case ContentType::BinaryPlacement: return "ipl-bin";
    case ContentType::Text: return "texte";
    case ContentType::Unknown: break;
    }
    return "inconnu";
}

std::string TypeDescription(ContentType type)
{
    switch (type) {
    case ContentType::Empty: return "entrée vide";
    case ContentType::TextureDictionary: return "dictionnaire de textures";
    case ContentType::Model: return "modèle";
    case ContentType::RenderWare: return "flux RenderWare";
    case ContentType::Collision: return "collisions";
    case ContentType::Animation: return "animations";
    case ContentType::BinaryPlacement: return "placement binaire";
    case ContentType::Text: return "texte";
    case ContentType::Unknown: break;
    }
    return "inconnu : les premiers octets ne sont d'aucun format lu";
}

ContentType TypeOf(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return ContentType::Empty;
    if (StartsWith(bytes, "COLL") || StartsWith(bytes, "COL2") || StartsWith(bytes, "COL3") ||
        StartsWith(bytes, "COL4"))
        return ContentType::Collision;
    if (StartsWith(bytes, "ANPK") || StartsWith(bytes, "ANP3"))
        return ContentType::Animation;
    if (StartsWith(bytes, "bnry"))
        return ContentType::BinaryPlacement;
    if (bytes.size() >= rw::HeaderSize) {
        ByteReader reader(bytes);
        std::uint32_t type = reader.U32("");
        reader.Skip(4, "");
        RwStamp stamp = DecodeStamp(reader.U32(""));
        // Every version of the three games' libraries is a 3.x; a section type of a text would be
        // four printable bytes.
        if (stamp.version >= 0x30000 && stamp.version <= 0x3FFFF && type < 0x100) {
            if (type == rw::TextureDictionary)
                return ContentType::TextureDictionary;
            if (type == rw::Clump || type == 0x2B)
                return ContentType::Model;
            return ContentType::RenderWare;
        }
    }
    std::span<const std::uint8_t> text = WithoutPadding(bytes.first(std::min<std::size_t>(bytes.size(), 512)));
    if (!text.empty() && std::all_of(text.begin(), text.end(), IsTextByte))
        return ContentType::Text;
    return ContentType::Unknown;
}

EntryContent ReadContent(std::span<const std::uint8_t> bytes)
{
    EntryContent content;
    content.type = TypeOf(bytes);
    switch (content.type) {
    case ContentType::TextureDictionary:
        content.dictionary = ReadTextureDictionary(bytes);
        content.stamp = content.dictionary.stamp;
        break;
    case ContentType::Model:
        content.model = ReadModel(bytes);
        content.stamp = content.model.stamp;
        break;
    case ContentType::RenderWare: {
        RwSection top = ReadSection(bytes, 0, bytes.size());
        content.stamp = top.stamp;
        content.sectionType = top.type;
        break;
    }
    case ContentType::Collision: content.collisions = ReadCollisions(bytes); break;
    case ContentType::Animation:
        content.animations = StartsWith(bytes, "ANPK") ? ReadAnpk(bytes) : ReadAnp3(bytes);
        break;
    case ContentType::BinaryPlacement: content.placement = ReadBinaryPlacement(bytes); break;
    case ContentType::Text: content.lines = FirstLines(WithoutPadding(bytes)); break;
    case ContentType::Empty:
    case ContentType::Unknown: break;
    }
    return content;
}

std::vector<SummaryLine> SummaryLines(const EntryContent& content)
{
    std::vector<SummaryLine> lines;
    auto add = [&lines](SummaryPart part, std::string text) { lines.push_back({part, std::move(text)}); };
    // The short name follows the description unless it would only say it again ("texte").
    std::string description = TypeDescription(content.type);
    add(SummaryPart::Type,
        "Type : " + description + (description == TypeName(content.type) ? "" : " (" + TypeName(content.type) + ")"));
    bool renderWare = content.type == ContentType::TextureDictionary || content.type == ContentType::Model ||
                      content.type == ContentType::RenderWare;
    if (renderWare)
        add(SummaryPart::Game,
            "Jeu : " + GameName(content.stamp.game) + " (RenderWare " + VersionText(content.stamp.version) + ")");
    switch (content.type) {
    case ContentType::TextureDictionary:
        add(SummaryPart::Textures, "Textures : " + std::to_string(content.dictionary.textures.size()));
        if (content.dictionary.platform != 0)
            add(SummaryPart::Platform, "Plate-forme : " + PlatformName(content.dictionary.platform) +
                                           (IsPcPlatform(content.dictionary.platform) ? "" : " (textures non lues)"));
        for (const TextureInfo& texture : content.dictionary.textures) {
            std::string line = "  " + DisplayName(texture.name);
            if (!texture.problem.empty()) {
                add(SummaryPart::Textures, line + " : " + texture.problem);
                continue;
            }
            line += "  " + std::to_string(texture.width) + "x" + std::to_string(texture.height) + "  " +
                    FormatName(texture) + "  " + std::to_string(texture.depth) + " bits  " +
                    std::to_string(texture.mipmaps) + (texture.mipmaps > 1 ? " niveaux" : " niveau");
            if (texture.hasAlpha && DrawnWithAlpha(texture))
                line += "  alpha";
            if (!texture.mask.empty())
                line += "  masque " + DisplayName(texture.mask);
            add(SummaryPart::Textures, line);
        }
        break;
    case ContentType::Model:
        add(SummaryPart::Frames,
            "Cadres (" + std::to_string(content.model.frames.size()) + ") : " + Names(content.model.frames));
        add(SummaryPart::Geometries, "Géométries : " + std::to_string(content.model.geometries));
        add(SummaryPart::Atomics, "Atomiques : " + std::to_string(content.model.atomics));
        add(SummaryPart::ModelTextures, "Textures utilisées (" + std::to_string(content.model.textures.size()) +
                                            ") : " + Names(content.model.textures));
        break;
    case ContentType::RenderWare: {
        char type[16];
        std::snprintf(type, sizeof type, "0x%X", content.sectionType);
        add(SummaryPart::TopSection, std::string("Section de tête : ") + type);
        break;
    }
    case ContentType::Collision:
        add(SummaryPart::Collisions, "Modèles de collision : " + std::to_string(content.collisions.size()));
        for (const CollisionModel& model : content.collisions)
            add(SummaryPart::Collisions,
                "  " + DisplayName(model.name) + "  " +
                    (model.version == 1 ? std::string("COLL") : "COL" + std::to_string(model.version)));
        break;
    case ContentType::Animation:
        add(SummaryPart::AnimationPackage, std::string("Version : ") +
                                               (content.animations.version == 1 ? "ANPK" : "ANP3") + ", paquet '" +
                                               DisplayName(content.animations.name) + "'");
        add(SummaryPart::Animations, "Animations (" + std::to_string(content.animations.animations.size()) +
                                         ") : " + Names(content.animations.animations));
        break;
    case ContentType::BinaryPlacement:
        add(SummaryPart::Instances, "Instances : " + std::to_string(content.placement.instances));
        add(SummaryPart::CarGenerators, "Véhicules garés : " + std::to_string(content.placement.carGenerators));
        break;
    case ContentType::Text:
        add(SummaryPart::FirstLines, "Premières lignes :");
        for (const std::string& line : content.lines)
            add(SummaryPart::FirstLines, "  " + DisplayName(line));
        break;
    case ContentType::Empty:
    case ContentType::Unknown: break;
    }
    return lines;
}

std::vector<std::string> Summary(const EntryContent& content)
{
    std::vector<std::string> texts;
    for (SummaryLine& line : SummaryLines(content))
        texts.push_back(std::move(line.text));
    return texts;
}

}  // namespace dunvik
