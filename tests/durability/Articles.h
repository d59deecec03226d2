// The article the durability tests write: a code, a description and a price.
#pragma once

#include "store/Records.h"

#include <cstdio>

inline PLU Article(double code, const char* description, double price)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    article.Precio = price;
    return article;
}
