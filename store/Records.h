// The record types of the record files. Each is a plain structure whose
// in-memory image is the stored record (and what the registers send and
// receive): packed, little-endian, texts NUL-terminated in code page 850.
// Every size and field offset is checked below by the compiler.
//
// Per type: DatafileCode (catalogue file code), KeySize (the leading bytes that form
// the key), Schema (the field descriptors a new file's header gets) and
// KeyLess, the key ordering over key bytes. KeyLess reads only the first
// KeySize bytes, so it compares whole records, keys and cached key entries
// alike; operator< is the same order over records. For the sorts of large
// files a type may also give KeyCompare (three-way, the same order) or
// KeyValue (a number whose order is the key order, for keys of 64 bits), and
// a key led by a packed date KeyDate (the date as stored) and KeyAfterDate
// (the rest of the key as a number whose order is the rest's order).
#ifndef QVX_STORE_RECORDS_H
#define QVX_STORE_RECORDS_H

#include "store/ArticleCode.h"
#include "store/engine/DatafileFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

// Unsigned little-endian fields of key bytes, read in place.
inline uint16_t KeyU16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t KeyU32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A packed date (0xDDMMYYYY) rearranged as 0xYYYYMMDD, whose numeric order
// is the calendar order.
inline uint32_t ChronologicalDate(uint32_t packed)
{
    return (packed & 0xFFFFu) << 16 | ((packed >> 16) & 0xFFu) << 8 | packed >> 24;
}

// Orders of the single key fields, returning -1, 0 or 1.
inline int CompareKeyU16(const unsigned char* a, const unsigned char* b)
{
    uint16_t x = KeyU16(a), y = KeyU16(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

inline int CompareKeyU32(const unsigned char* a, const unsigned char* b)
{
    uint32_t x = KeyU32(a), y = KeyU32(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

inline int CompareKeyDate(const unsigned char* a, const unsigned char* b)
{
    uint32_t x = ChronologicalDate(KeyU32(a)), y = ChronologicalDate(KeyU32(b));
    return x < y ? -1 : x > y ? 1 : 0;
}

// A text key compared like strcmp, unsigned, but never past the field's
// width: a field filled to the last byte has no NUL to stop at.
inline int CompareKeyText(const unsigned char* a, const unsigned char* b, size_t width)
{
    for (size_t i = 0; i < width; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

template <class T>
const unsigned char* RecordBytes(const T& record)
{
    return reinterpret_cast<const unsigned char*>(&record);
}

// The schema of a type: its descriptor table and the number of fields.
template <class T>
void FieldSchema(const FieldDescriptor*& table, unsigned& count)
{
    table = T::Schema;
    count = static_cast<unsigned>(std::size(T::Schema));
}

template <size_t N>
constexpr unsigned SchemaWidth(const FieldDescriptor (&schema)[N])
{
    unsigned width = 0;
    for (size_t i = 0; i < N; ++i)
        width += schema[i].width;
    return width;
}

// Generates the ordering operators of a type from its KeyLess.
#define QVX_RECORD_ORDER(Type)                                                   \
    friend bool operator<(const Type& a, const Type& b)                          \
    {                                                                            \
        return Type::KeyLess(RecordBytes(a), RecordBytes(b));                    \
    }

// KeyLess and the ordering operators of a type whose key reads as one
// number, its KeyValue.
#define QVX_KEY_ORDER_BY_VALUE(Type)                                             \
    static bool KeyLess(const unsigned char* a, const unsigned char* b)          \
    {                                                                            \
        return KeyValue(a) < KeyValue(b);                                        \
    }                                                                            \
    QVX_RECORD_ORDER(Type)

#pragma pack(push, 1)

// An article (plu.f).
struct PLU {
    ArticleCode Codigo{};
    char Descripcion[24]{};
    uint16_t Departamento{};
    uint32_t Flags{};  // bit set, meanings with the article editors
    double Precio{};
    uint8_t IVA{};  // class on B and C documents
    uint8_t IVA_FacturaA{};
    double ImpInterno{};  // percent, or a fixed amount with the fixed-tax flag

    static constexpr int DatafileCode = 11;
    static constexpr unsigned KeySize = 5;
    static constexpr FieldDescriptor Schema[] = {
        {"Codigo", FieldRaw, 5, 0},         {"Descripcion", FieldText, 24, 0},
        {"Departamento", FieldUnsigned, 2, 0}, {"Flags", FieldUnsigned, 4, 0},
        {"Precio", FieldDouble, 8, 0},      {"IVA", FieldUnsigned, 1, 0},
        {"IVA_FacturaA", FieldUnsigned, 1, 0}, {"ImpInterno", FieldDouble, 8, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return ArticleCodeValue(key); }
    QVX_KEY_ORDER_BY_VALUE(PLU)

    PLU();
    explicit PLU(double number);
    explicit PLU(const char* text);
    explicit PLU(const ArticleCode& code);

    void SetCode(const ArticleCode& code);
    void SetCode(const char* text);
    void SetCode(double number);
    void GetCode(ArticleCode& code) const;
    void GetCodeText(char* buffer) const;  // at least ArticleCodeTextSize bytes
    double GetCodeValue() const;
    // Empties the description and zeroes every field after it; the code stays.
    void Clear();
    void SetFlag(uint32_t bits);
    void SetFlag(uint32_t bits, bool on);
    void ClearFlag(uint32_t bits);
    bool HasFlags(uint32_t bits) const;
};

// An IVA class (iva.f).
struct IVA {
    uint8_t Codigo{};
    double Valor{};  // percent

    static constexpr int DatafileCode = 7;
    static constexpr unsigned KeySize = 1;
    static constexpr FieldDescriptor Schema[] = {
        {"Codigo", FieldUnsigned, 1, 0}, {"Valor", FieldDouble, 8, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return key[0]; }
    QVX_KEY_ORDER_BY_VALUE(IVA)
};

// A department (dtos.f).
struct Departamento {
    uint16_t Numero{};
    char Descripcion[24]{};
    uint8_t EsEnvase{};  // bool: takes back returnable bottles
    uint8_t IVA{};
    double ImpuestoInterno{};

    static constexpr int DatafileCode = 5;
    static constexpr unsigned KeySize = 2;
    static constexpr FieldDescriptor Schema[] = {
        {"Numero", FieldUnsigned, 2, 0}, {"Descripcion", FieldText, 24, 0},
        {"EsEnvase", FieldBool, 1, 0},   {"IVA", FieldUnsigned, 1, 0},
        {"ImpuestoInterno", FieldDouble, 8, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return KeyU16(key); }
    QVX_KEY_ORDER_BY_VALUE(Departamento)
};

// A cashier (cajeros.f).
struct Cajero {
    uint16_t Numero{};
    uint32_t Clave{};
    char Nombre[31]{};

    static constexpr int DatafileCode = 3;
    static constexpr unsigned KeySize = 2;
    static constexpr FieldDescriptor Schema[] = {
        {"Numero", FieldUnsigned, 2, 0}, {"Clave", FieldUnsigned, 4, 0},
        {"Nombre", FieldText, 31, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return KeyU16(key); }
    QVX_KEY_ORDER_BY_VALUE(Cajero)
};

// A customer (clientes.f).
struct Customer {
    // DocType: kind of document, as the character stored.
    enum Documents : unsigned char {
        CUIT = 'C',
        CUIL = 'L',
        LE = '0',
        LC = '1',
        DNI = '2',
        Pasaporte = '3',
        CI = '4',
        Ninguno = ' ',
    };
    // Type: IVA responsibility, as the character stored.
    enum TipoCliente : unsigned char {
        Inscripto = 'I',
        Exento = 'E',
        NoResponsable = 'A',
        Monotributista = 'M',
        MonotributistaSocial = 'm',
        ConsumidorFinal = 'C',
        PeqContrEventual = 'P',
        PeqContrEvSocial = 'p',
    };

    char ID[13]{};  // decimal digits, compared as text
    uint8_t DocType{};
    uint8_t Type{};
    char Name[46]{};
    char Address1[46]{};
    char Address2[46]{};

    static constexpr int DatafileCode = 4;
    static constexpr unsigned KeySize = 13;
    static constexpr FieldDescriptor Schema[] = {
        {"ID", FieldText, 13, 0},         {"DocType", FieldUnsigned, 1, 0},
        {"Type", FieldUnsigned, 1, 0},    {"Name", FieldText, 46, 0},
        {"Address1", FieldText, 46, 0},   {"Address2", FieldText, 46, 0},
    };
    static bool KeyLess(const unsigned char* a, const unsigned char* b)
    {
        return CompareKeyText(a, b, KeySize) < 0;
    }
    QVX_RECORD_ORDER(Customer)
};

// A payment medium (pagos.f).
struct Pago {
    uint16_t Numero{};
    char Descripcion[24]{};
    double MaximoPago{};
    double MaximoCambio{};
    uint16_t NumeroCambio{};
    uint8_t CambioOblig{};    // bool
    uint8_t SubtotalOblig{};  // bool

    static constexpr int DatafileCode = 10;
    static constexpr unsigned KeySize = 2;
    static constexpr FieldDescriptor Schema[] = {
        {"Numero", FieldUnsigned, 2, 0},       {"Descripcion", FieldText, 24, 0},
        {"MaximoPago", FieldDouble, 8, 0},     {"MaximoCambio", FieldDouble, 8, 0},
        {"NumeroCambio", FieldUnsigned, 2, 0}, {"CambioOblig", FieldBool, 1, 0},
        {"SubtotalOblig", FieldBool, 1, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return KeyU16(key); }
    QVX_KEY_ORDER_BY_VALUE(Pago)
};

// A surcharge or discount (recdesc.f).
struct RecargoDescuento {
    uint16_t Numero{};
    char Descripcion[24]{};
    double PorcFijo{};
    uint8_t Signo{};    // 1 surcharge, 255 discount; below 1 as a signed byte is a discount
    uint8_t SoloUno{};  // bool
    double MaxPorc{};

    static constexpr int DatafileCode = 12;
    static constexpr unsigned KeySize = 2;
    static constexpr FieldDescriptor Schema[] = {
        {"Numero", FieldUnsigned, 2, 0},  {"Descripcion", FieldText, 24, 0},
        {"PorcFijo", FieldDouble, 8, 0},  {"Signo", FieldUnsigned, 1, 0},
        {"SoloUno", FieldBool, 1, 0},     {"MaxPorc", FieldDouble, 8, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return KeyU16(key); }
    QVX_KEY_ORDER_BY_VALUE(RecargoDescuento)
};

// The link of an article to its returnable bottle (bottles.f).
struct BottleLink {
    ArticleCode Codigo{};
    ArticleCode Envase{};

    static constexpr int DatafileCode = 13;
    static constexpr unsigned KeySize = 10;
    static constexpr FieldDescriptor Schema[] = {
        {"Codigo", FieldRaw, 5, 0}, {"Envase", FieldRaw, 5, 0},
    };
    static bool KeyLess(const unsigned char* a, const unsigned char* b)
    {
        int byArticle = CompareArticleCodes(a, b);
        return byArticle != 0 ? byArticle < 0 : CompareArticleCodes(a + 5, b + 5) < 0;
    }
    QVX_RECORD_ORDER(BottleLink)

    // A null text leaves its code as it is; a null buffer receives nothing.
    void SetCodes(const char* article, const char* bottle);
    void GetCodes(char* article, char* bottle) const;
};

// An article placed on a register key (flatplu.f).
struct FlatPLU {
    uint16_t Numero{};
    char PLUCode[16]{};  // the article code as typed, decimal text

    static constexpr int DatafileCode = 6;
    static constexpr unsigned KeySize = 2;
    static constexpr FieldDescriptor Schema[] = {
        {"Numero", FieldUnsigned, 2, 0}, {"PLUCode", FieldText, 16, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return KeyU16(key); }
    QVX_KEY_ORDER_BY_VALUE(FlatPLU)
};

// The programming of one register key (keyboard.f).
struct KeyPrg {
    uint8_t Physical{};
    uint8_t Restricted{};  // bool
    uint16_t Token{};
    uint16_t SubToken{};
    uint16_t PrgToken{};
    char Alphanumeric[5]{};

    static constexpr int DatafileCode = 14;
    static constexpr unsigned KeySize = 1;
    static constexpr FieldDescriptor Schema[] = {
        {"Physical", FieldUnsigned, 1, 0}, {"Restricted", FieldBool, 1, 0},
        {"Token", FieldUnsigned, 2, 0},    {"SubToken", FieldUnsigned, 2, 0},
        {"PrgToken", FieldUnsigned, 2, 0}, {"Alphanumeric", FieldText, 5, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return key[0]; }
    QVX_KEY_ORDER_BY_VALUE(KeyPrg)
};

// The text of a register message (messages.f).
struct Message {
    uint16_t Numero{};
    char Texto[50]{};

    static constexpr int DatafileCode = 8;
    static constexpr unsigned KeySize = 2;
    static constexpr FieldDescriptor Schema[] = {
        {"Numero", FieldUnsigned, 2, 0}, {"Texto", FieldText, 50, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return KeyU16(key); }
    QVX_KEY_ORDER_BY_VALUE(Message)
};

// The options of a register report (reportes.f).
struct OpcionesReporte {
    uint16_t Numero{};
    char Nombre[16]{};
    uint8_t Familias[10]{};  // one bool per accumulator section
    uint8_t PLUsIndivid{};   // bool
    uint8_t SoloTotales{};   // bool

    static constexpr int DatafileCode = 9;
    static constexpr unsigned KeySize = 2;
    static constexpr FieldDescriptor Schema[] = {
        {"Numero", FieldUnsigned, 2, 0},  {"Nombre", FieldText, 16, 0},
        {"Familias", FieldRaw, 10, 0},    {"PLUsIndivid", FieldBool, 1, 0},
        {"SoloTotales", FieldBool, 1, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return KeyU16(key); }
    QVX_KEY_ORDER_BY_VALUE(OpcionesReporte)
};

// One point-of-sale preference (prefs.f).
struct Preference {
    uint8_t Seccion{};
    uint8_t Variable{};
    char Valor[81]{};

    static constexpr int DatafileCode = 15;
    static constexpr unsigned KeySize = 2;
    static constexpr FieldDescriptor Schema[] = {
        {"Seccion", FieldUnsigned, 1, 0}, {"Variable", FieldUnsigned, 1, 0},
        {"Valor", FieldText, 81, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return static_cast<uint64_t>(key[0]) << 8 | key[1]; }
    QVX_KEY_ORDER_BY_VALUE(Preference)
};

// The stock of one article (stock.f).
struct StockPLU {
    ArticleCode Codigo{};
    double Pos{};
    double Min{};
    double Max{};

    static constexpr int DatafileCode = 23;
    static constexpr unsigned KeySize = 5;
    static constexpr FieldDescriptor Schema[] = {
        {"Codigo", FieldRaw, 5, 0}, {"Pos", FieldDouble, 8, 0},
        {"Min", FieldDouble, 8, 0}, {"Max", FieldDouble, 8, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return ArticleCodeValue(key); }
    QVX_KEY_ORDER_BY_VALUE(StockPLU)

    StockPLU();
    explicit StockPLU(const char* text);
    explicit StockPLU(const ArticleCode& code);
};

// A sales accumulator received from a register (acumfam.f).
struct AcumuladoFamilias {
    uint16_t Cajero{};
    uint16_t Fam{};     // accumulator section
    uint16_t SubFam{};  // item within the section
    double Cantidad{};
    double Monto{};

    static constexpr int DatafileCode = 1;
    static constexpr unsigned KeySize = 6;
    static constexpr FieldDescriptor Schema[] = {
        {"Cajero", FieldUnsigned, 2, 0},   {"Fam", FieldUnsigned, 2, 0},
        {"SubFam", FieldUnsigned, 2, 0},   {"Cantidad", FieldDouble, 8, 0},
        {"Monto", FieldDouble, 8, 0},
    };
    // Cajero, then Fam, then SubFam.
    static uint64_t KeyValue(const unsigned char* key)
    {
        return static_cast<uint64_t>(KeyU16(key)) << 32 |
               static_cast<uint64_t>(KeyU16(key + 2)) << 16 | KeyU16(key + 4);
    }
    QVX_KEY_ORDER_BY_VALUE(AcumuladoFamilias)
};

// The sales of one article received from a register (acumplu.f).
struct AcumuladoPLU {
    ArticleCode Codigo{};
    double Cantidad{};
    double Monto{};

    static constexpr int DatafileCode = 2;
    static constexpr unsigned KeySize = 5;
    static constexpr FieldDescriptor Schema[] = {
        {"Codigo", FieldRaw, 5, 0}, {"Cantidad", FieldDouble, 8, 0},
        {"Monto", FieldDouble, 8, 0},
    };
    static uint64_t KeyValue(const unsigned char* key) { return ArticleCodeValue(key); }
    QVX_KEY_ORDER_BY_VALUE(AcumuladoPLU)
};

// Consolidated sales by date, cashier and accumulator (cfams.f).
struct ConsolidadoFamilias {
    uint32_t Fecha{};  // packed date 0xDDMMYYYY, ordered by the calendar
    uint16_t Cajero{};
    uint16_t Familia{};
    uint16_t SubFamilia{};
    double Cantidad{};
    double Monto{};

    static constexpr int DatafileCode = 21;
    static constexpr unsigned KeySize = 10;
    static constexpr FieldDescriptor Schema[] = {
        {"Fecha", FieldRaw, 4, 0},           {"Cajero", FieldUnsigned, 2, 0},
        {"Familia", FieldUnsigned, 2, 0},    {"SubFamilia", FieldUnsigned, 2, 0},
        {"Cantidad", FieldDouble, 8, 0},     {"Monto", FieldDouble, 8, 0},
    };
    static bool KeyLess(const unsigned char* a, const unsigned char* b)
    {
        return KeyCompare(a, b) < 0;
    }
    static uint32_t KeyDate(const unsigned char* key) { return KeyU32(key); }
    // Cashier, then family, then subfamily.
    static uint64_t KeyAfterDate(const unsigned char* key)
    {
        return static_cast<uint64_t>(KeyU16(key + 4)) << 32 | static_cast<uint64_t>(KeyU16(key + 6)) << 16 |
               KeyU16(key + 8);
    }
    static int KeyCompare(const unsigned char* a, const unsigned char* b)
    {
        int order = CompareKeyDate(a, b);
        if (order != 0)
            return order;
        uint64_t x = KeyAfterDate(a), y = KeyAfterDate(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    QVX_RECORD_ORDER(ConsolidadoFamilias)
};

// Consolidated sales by date and article (cplu.f).
struct ConsolidadoPLU {
    uint32_t Fecha{};  // packed date 0xDDMMYYYY, ordered by the calendar
    ArticleCode Codigo{};
    double Cantidad{};
    double Monto{};

    static constexpr int DatafileCode = 22;
    static constexpr unsigned KeySize = 9;
    static constexpr FieldDescriptor Schema[] = {
        {"Fecha", FieldRaw, 4, 0},       {"Codigo", FieldRaw, 5, 0},
        {"Cantidad", FieldDouble, 8, 0}, {"Monto", FieldDouble, 8, 0},
    };
    static bool KeyLess(const unsigned char* a, const unsigned char* b)
    {
        return KeyCompare(a, b) < 0;
    }
    static uint32_t KeyDate(const unsigned char* key) { return KeyU32(key); }
    static uint64_t KeyAfterDate(const unsigned char* key) { return ArticleCodeValue(key + 4); }
    static int KeyCompare(const unsigned char* a, const unsigned char* b)
    {
        int order = CompareKeyDate(a, b);
        if (order != 0)
            return order;
        uint64_t x = KeyAfterDate(a), y = KeyAfterDate(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    QVX_RECORD_ORDER(ConsolidadoPLU)
};

// Items of the registers' tickets, in the registers' aligned layout. The
// back-office keeps and moves them whole; only Numero is read. Blob follows
// the field before it; the gap bytes not needed for alignment are at the end.
struct TicketTemporario {
    struct Item {
        uint32_t Numero{};
        uint8_t Tipo{};
        uint8_t AlignMonto[3]{};
        double Monto{};
        uint8_t Anulado{};  // bool
        uint8_t Blob[112]{};
        uint8_t Tail[7]{};  // pads the item to a multiple of 8

        static constexpr int DatafileCode = 17;
        static constexpr unsigned KeySize = 4;
        static constexpr FieldDescriptor Schema[] = {
            {"Numero", FieldUnsigned, 4, 0}, {"Tipo", FieldUnsigned, 1, 0},
            {"Monto", FieldDouble, 8, 0},    {"Anulado", FieldBool, 1, 0},
            {"Blob", FieldRaw, 112, 0},
        };
        static uint64_t KeyValue(const unsigned char* key) { return KeyU32(key); }
        QVX_KEY_ORDER_BY_VALUE(Item)
    };
};

struct TicketRecover {
    struct Item {
        uint32_t Numero{};
        uint8_t Tipo{};
        uint8_t Blob[64]{};
        uint8_t Tail[3]{};  // pads the item to a multiple of 4

        static constexpr int DatafileCode = 18;
        static constexpr unsigned KeySize = 4;
        static constexpr FieldDescriptor Schema[] = {
            {"Numero", FieldUnsigned, 4, 0}, {"Tipo", FieldUnsigned, 1, 0},
            {"Blob", FieldRaw, 64, 0},
        };
        static uint64_t KeyValue(const unsigned char* key) { return KeyU32(key); }
        QVX_KEY_ORDER_BY_VALUE(Item)
    };
};

#pragma pack(pop)

// Layout checks: sizes, every field offset, and schemas that describe them.
#define QVX_CHECK_FIELD(Type, field, offset) \
    static_assert(offsetof(Type, field) == (offset), #Type "::" #field " lies at " #offset)
#define QVX_CHECK_RECORD(Type, bytes, fieldCount)                                \
    static_assert(sizeof(Type) == (bytes), #Type " is " #bytes " bytes");       \
    static_assert(alignof(Type) == 1, #Type " is packed");                      \
    static_assert(std::size(Type::Schema) == (fieldCount), #Type " has " #fieldCount " fields")
#define QVX_CHECK_PACKED_SCHEMA(Type) \
    static_assert(SchemaWidth(Type::Schema) == sizeof(Type), #Type " schema covers the record")

QVX_CHECK_RECORD(PLU, 53, 8);
QVX_CHECK_PACKED_SCHEMA(PLU);
QVX_CHECK_FIELD(PLU, Codigo, 0);
QVX_CHECK_FIELD(PLU, Descripcion, 5);
QVX_CHECK_FIELD(PLU, Departamento, 29);
QVX_CHECK_FIELD(PLU, Flags, 31);
QVX_CHECK_FIELD(PLU, Precio, 35);
QVX_CHECK_FIELD(PLU, IVA, 43);
QVX_CHECK_FIELD(PLU, IVA_FacturaA, 44);
QVX_CHECK_FIELD(PLU, ImpInterno, 45);

QVX_CHECK_RECORD(IVA, 9, 2);
QVX_CHECK_PACKED_SCHEMA(IVA);
QVX_CHECK_FIELD(IVA, Codigo, 0);
QVX_CHECK_FIELD(IVA, Valor, 1);

QVX_CHECK_RECORD(Departamento, 36, 5);
QVX_CHECK_PACKED_SCHEMA(Departamento);
QVX_CHECK_FIELD(Departamento, Numero, 0);
QVX_CHECK_FIELD(Departamento, Descripcion, 2);
QVX_CHECK_FIELD(Departamento, EsEnvase, 26);
QVX_CHECK_FIELD(Departamento, IVA, 27);
QVX_CHECK_FIELD(Departamento, ImpuestoInterno, 28);

QVX_CHECK_RECORD(Cajero, 37, 3);
QVX_CHECK_PACKED_SCHEMA(Cajero);
QVX_CHECK_FIELD(Cajero, Numero, 0);
QVX_CHECK_FIELD(Cajero, Clave, 2);
QVX_CHECK_FIELD(Cajero, Nombre, 6);

QVX_CHECK_RECORD(Customer, 153, 6);
QVX_CHECK_PACKED_SCHEMA(Customer);
QVX_CHECK_FIELD(Customer, ID, 0);
QVX_CHECK_FIELD(Customer, DocType, 13);
QVX_CHECK_FIELD(Customer, Type, 14);
QVX_CHECK_FIELD(Customer, Name, 15);
QVX_CHECK_FIELD(Customer, Address1, 61);
QVX_CHECK_FIELD(Customer, Address2, 107);

QVX_CHECK_RECORD(Pago, 46, 7);
QVX_CHECK_PACKED_SCHEMA(Pago);
QVX_CHECK_FIELD(Pago, Numero, 0);
QVX_CHECK_FIELD(Pago, Descripcion, 2);
QVX_CHECK_FIELD(Pago, MaximoPago, 26);
QVX_CHECK_FIELD(Pago, MaximoCambio, 34);
QVX_CHECK_FIELD(Pago, NumeroCambio, 42);
QVX_CHECK_FIELD(Pago, CambioOblig, 44);
QVX_CHECK_FIELD(Pago, SubtotalOblig, 45);

QVX_CHECK_RECORD(RecargoDescuento, 44, 6);
QVX_CHECK_PACKED_SCHEMA(RecargoDescuento);
QVX_CHECK_FIELD(RecargoDescuento, Numero, 0);
QVX_CHECK_FIELD(RecargoDescuento, Descripcion, 2);
QVX_CHECK_FIELD(RecargoDescuento, PorcFijo, 26);
QVX_CHECK_FIELD(RecargoDescuento, Signo, 34);
QVX_CHECK_FIELD(RecargoDescuento, SoloUno, 35);
QVX_CHECK_FIELD(RecargoDescuento, MaxPorc, 36);

QVX_CHECK_RECORD(BottleLink, 10, 2);
QVX_CHECK_PACKED_SCHEMA(BottleLink);
QVX_CHECK_FIELD(BottleLink, Codigo, 0);
QVX_CHECK_FIELD(BottleLink, Envase, 5);

QVX_CHECK_RECORD(FlatPLU, 18, 2);
QVX_CHECK_PACKED_SCHEMA(FlatPLU);
QVX_CHECK_FIELD(FlatPLU, Numero, 0);
QVX_CHECK_FIELD(FlatPLU, PLUCode, 2);

QVX_CHECK_RECORD(KeyPrg, 13, 6);
QVX_CHECK_PACKED_SCHEMA(KeyPrg);
QVX_CHECK_FIELD(KeyPrg, Physical, 0);
QVX_CHECK_FIELD(KeyPrg, Restricted, 1);
QVX_CHECK_FIELD(KeyPrg, Token, 2);
QVX_CHECK_FIELD(KeyPrg, SubToken, 4);
QVX_CHECK_FIELD(KeyPrg, PrgToken, 6);
QVX_CHECK_FIELD(KeyPrg, Alphanumeric, 8);

QVX_CHECK_RECORD(Message, 52, 2);
QVX_CHECK_PACKED_SCHEMA(Message);
QVX_CHECK_FIELD(Message, Numero, 0);
QVX_CHECK_FIELD(Message, Texto, 2);

QVX_CHECK_RECORD(OpcionesReporte, 30, 5);
QVX_CHECK_PACKED_SCHEMA(OpcionesReporte);
QVX_CHECK_FIELD(OpcionesReporte, Numero, 0);
QVX_CHECK_FIELD(OpcionesReporte, Nombre, 2);
QVX_CHECK_FIELD(OpcionesReporte, Familias, 18);
QVX_CHECK_FIELD(OpcionesReporte, PLUsIndivid, 28);
QVX_CHECK_FIELD(OpcionesReporte, SoloTotales, 29);

QVX_CHECK_RECORD(Preference, 83, 3);
QVX_CHECK_PACKED_SCHEMA(Preference);
QVX_CHECK_FIELD(Preference, Seccion, 0);
QVX_CHECK_FIELD(Preference, Variable, 1);
QVX_CHECK_FIELD(Preference, Valor, 2);

QVX_CHECK_RECORD(StockPLU, 29, 4);
QVX_CHECK_PACKED_SCHEMA(StockPLU);
QVX_CHECK_FIELD(StockPLU, Codigo, 0);
QVX_CHECK_FIELD(StockPLU, Pos, 5);
QVX_CHECK_FIELD(StockPLU, Min, 13);
QVX_CHECK_FIELD(StockPLU, Max, 21);

QVX_CHECK_RECORD(AcumuladoFamilias, 22, 5);
QVX_CHECK_PACKED_SCHEMA(AcumuladoFamilias);
QVX_CHECK_FIELD(AcumuladoFamilias, Cajero, 0);
QVX_CHECK_FIELD(AcumuladoFamilias, Fam, 2);
QVX_CHECK_FIELD(AcumuladoFamilias, SubFam, 4);
QVX_CHECK_FIELD(AcumuladoFamilias, Cantidad, 6);
QVX_CHECK_FIELD(AcumuladoFamilias, Monto, 14);

QVX_CHECK_RECORD(AcumuladoPLU, 21, 3);
QVX_CHECK_PACKED_SCHEMA(AcumuladoPLU);
QVX_CHECK_FIELD(AcumuladoPLU, Codigo, 0);
QVX_CHECK_FIELD(AcumuladoPLU, Cantidad, 5);
QVX_CHECK_FIELD(AcumuladoPLU, Monto, 13);

QVX_CHECK_RECORD(ConsolidadoFamilias, 26, 6);
QVX_CHECK_PACKED_SCHEMA(ConsolidadoFamilias);
QVX_CHECK_FIELD(ConsolidadoFamilias, Fecha, 0);
QVX_CHECK_FIELD(ConsolidadoFamilias, Cajero, 4);
QVX_CHECK_FIELD(ConsolidadoFamilias, Familia, 6);
QVX_CHECK_FIELD(ConsolidadoFamilias, SubFamilia, 8);
QVX_CHECK_FIELD(ConsolidadoFamilias, Cantidad, 10);
QVX_CHECK_FIELD(ConsolidadoFamilias, Monto, 18);

QVX_CHECK_RECORD(ConsolidadoPLU, 25, 4);
QVX_CHECK_PACKED_SCHEMA(ConsolidadoPLU);
QVX_CHECK_FIELD(ConsolidadoPLU, Fecha, 0);
QVX_CHECK_FIELD(ConsolidadoPLU, Codigo, 4);
QVX_CHECK_FIELD(ConsolidadoPLU, Cantidad, 9);
QVX_CHECK_FIELD(ConsolidadoPLU, Monto, 17);

QVX_CHECK_RECORD(TicketTemporario::Item, 136, 5);
static_assert(SchemaWidth(TicketTemporario::Item::Schema) == 126, "ticket item schema");
QVX_CHECK_FIELD(TicketTemporario::Item, Numero, 0);
QVX_CHECK_FIELD(TicketTemporario::Item, Tipo, 4);
QVX_CHECK_FIELD(TicketTemporario::Item, Monto, 8);
QVX_CHECK_FIELD(TicketTemporario::Item, Anulado, 16);
QVX_CHECK_FIELD(TicketTemporario::Item, Blob, 17);
QVX_CHECK_FIELD(TicketTemporario::Item, Tail, 129);

QVX_CHECK_RECORD(TicketRecover::Item, 72, 3);
static_assert(SchemaWidth(TicketRecover::Item::Schema) == 69, "recover item schema");
QVX_CHECK_FIELD(TicketRecover::Item, Numero, 0);
QVX_CHECK_FIELD(TicketRecover::Item, Tipo, 4);
QVX_CHECK_FIELD(TicketRecover::Item, Blob, 5);
QVX_CHECK_FIELD(TicketRecover::Item, Tail, 69);

#endif
