/*
 * Fills the app's store and object storage with what a seasonal menu shows: cocktails, their cover
 * pictures and the links from drink names to cocktail ids. SetUp has to run first, because it sets
 * cleo_, which every cocktail takes as its owner and every picture path as its folder. A cover is
 * made before its cocktail, since the address coverAddress() returns is what cocktail() stores.
 */
#pragma once

// Cocktails and seasonal links on the app's local store, for the seasonal
// menu and inspiration tests: Cleo is signed in and owns every cocktail.

#include "app/features/cookbook/repositories/recipe_repository.h"
#include "app/features/cookbook/services/seasonal_links_service.h"
#include "tests/support/app_fixture.h"

#include <QBuffer>
#include <QImage>

#include <optional>

class SeasonalFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        cleo_ = signUp(QStringLiteral("cleo@example.com")).uid;
    }

    // A small picture in the app's object storage; its download address.
    QString coverAddress(const QString& name, Qt::GlobalColor color = Qt::darkCyan)
    {
        // Encoded as a real PNG, so that a thumbnail loading the address has something it can
        // decode.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString path = QStringLiteral("cocktail_images/") + cleo_ + QStringLiteral("/") + name + QStringLiteral("/cover.png");
        // The upload is awaited first, because the address is asked for an object that must
        // already be stored.
        static_cast<void>(testing_support::await(storage_->putData(path, bytes, QStringLiteral("image/png"))));
        return testing_support::await(storage_->downloadUrl(path));
    }

    // A cocktail of Cleo's; the later `updatedSeconds`, the earlier it comes
    // in the published list.
    void cocktail(const QString& id, const QString& title, const char* level, qint64 updatedSeconds,
        std::optional<QString> cover = std::nullopt, std::optional<QString> spirit = std::nullopt)
    {
        docstore::Map data;
        data[QStringLiteral("ownerId")] = docstore::Value(cleo_);
        data[QStringLiteral("title")] = docstore::Value(title);
        docstore::Map access;
        access[QStringLiteral("level")] = docstore::Value(QString::fromLatin1(level));
        data[QStringLiteral("access")] = docstore::Value(access);
        // Counted from one fixed second, so the order never depends on the clock: 30 gives
        // 1700000030 and comes before 20.
        data[QStringLiteral("updatedAt")] = docstore::Value(docstore::Timestamp {1700000000 + updatedSeconds, 0});
        // Without a cover or a spirit the key is left out, not stored as null.
        if (cover)
            data[QStringLiteral("coverImageUrl")] = docstore::Value(*cover);
        if (spirit)
            data[QStringLiteral("cuisineType")] = docstore::Value(*spirit);
        put(QStringLiteral("cocktails/") + id, std::move(data));
    }

    void links(const orvello::SeasonalLinks& all)
    {
        docstore::Map data;
        // Iterators, because a range-for over a Qt map gives the values without their keys.
        for (auto season = all.begin(); season != all.end(); ++season) {
            docstore::Map drinks;
            for (auto d = season->begin(); d != season->end(); ++d)
                drinks[d.key()] = docstore::Value(d.value());
            data[season.key()] = docstore::Value(drinks);
        }
        put(orvello::SeasonalLinksService::documentPath(), std::move(data));
    }

    // The same collection and picture folder as in the paths written above.
    const orvello::RecipeRepository cocktails_ {QStringLiteral("cocktails"), QStringLiteral("cocktail_images")};
    QString cleo_;
};
