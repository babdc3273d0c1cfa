// The route tree: one file per route in this folder, named after its address.
import { Route as rootRoute } from "./__root";
import { Route as authedRoute } from "./_authed";
import { Route as costsRoute } from "./costs";
import { Route as devLoginRoute } from "./dev.login";
import { Route as forgotPasswordRoute } from "./forgot-password";
import { Route as helpConditionRoute } from "./help.condition";
import { Route as helpShippingRoute } from "./help.shipping";
import { Route as indexRoute } from "./index";
import { Route as legalCookiesRoute } from "./legal.cookies";
import { Route as legalDataDeletionRoute } from "./legal.data-deletion";
import { Route as legalImprintRoute } from "./legal.imprint";
import { Route as legalPrivacyRoute } from "./legal.privacy";
import { Route as legalTermsRoute } from "./legal.terms";
import { Route as resetPasswordRoute } from "./reset-password";
import { Route as sTokenRoute } from "./s.$token";
import { Route as signInRoute } from "./sign-in";
import { Route as signUpRoute } from "./sign-up";
import { Route as wishlistsWishlistIdRoute } from "./wishlists.$wishlistId";
import { Route as adminStrikeAppealsRoute } from "./_authed/admin.strike-appeals";
import { Route as adminRoute } from "./_authed/admin";
import { Route as badgesRoute } from "./_authed/badges";
import { Route as bindersBinderIdRoute } from "./_authed/binders.$binderId";
import { Route as bindersRoute } from "./_authed/binders";
import { Route as boardBundlesBundleIdEditRoute } from "./_authed/board.bundles.$bundleId.edit";
import { Route as boardBundlesBundleIdRoute } from "./_authed/board.bundles.$bundleId";
import { Route as boardBundlesNewRoute } from "./_authed/board.bundles.new";
import { Route as boardDealsDealIdRoute } from "./_authed/board.deals.$dealId";
import { Route as boardDealsRoute } from "./_authed/board.deals";
import { Route as boardMineRoute } from "./_authed/board.mine";
import { Route as boardOffersOfferIdRoute } from "./_authed/board.offers.$offerId";
import { Route as boardRoute } from "./_authed/board";
import { Route as cCodeRoute } from "./_authed/c.$code";
import { Route as cardsRoute } from "./_authed/cards";
import { Route as challengesChallengeIdRoute } from "./_authed/challenges.$challengeId";
import { Route as challengesRoute } from "./_authed/challenges";
import { Route as collectionsCollectionIdRoute } from "./_authed/collections.$collectionId";
import { Route as collectionsRoute } from "./_authed/collections";
import { Route as dashboardRoute } from "./_authed/dashboard";
import { Route as decksDeckIdEditRoute } from "./_authed/decks.$deckId.edit";
import { Route as decksDeckIdRoute } from "./_authed/decks.$deckId";
import { Route as decksNewRoute } from "./_authed/decks.new";
import { Route as decksRoute } from "./_authed/decks";
import { Route as extrasRoute } from "./_authed/extras";
import { Route as facebookPostRoute } from "./_authed/facebook-post";
import { Route as fakesRoute } from "./_authed/fakes";
import { Route as friendsRoute } from "./_authed/friends";
import { Route as importRoute } from "./_authed/import";
import { Route as itemsItemIdFakesRoute } from "./_authed/items.$itemId.fakes";
import { Route as itemsItemIdRoute } from "./_authed/items.$itemId";
import { Route as localEventsEventIdResultsRoute } from "./_authed/local.events.$eventId.results";
import { Route as localEventsEventIdRoute } from "./_authed/local.events.$eventId";
import { Route as localEventsNewRoute } from "./_authed/local.events.new";
import { Route as localShopsSlugBuylistRoute } from "./_authed/local.shops.$slug.buylist";
import { Route as localShopsSlugPartnerRoute } from "./_authed/local.shops.$slug.partner";
import { Route as localShopsSlugStockReportRoute } from "./_authed/local.shops.$slug.stock.report";
import { Route as localShopsSlugStockRoute } from "./_authed/local.shops.$slug.stock";
import { Route as localShopsSlugRoute } from "./_authed/local.shops.$slug";
import { Route as localRoute } from "./_authed/local";
import { Route as matchesRoute } from "./_authed/matches";
import { Route as messagesConversationIdRoute } from "./_authed/messages.$conversationId";
import { Route as messagesRoute } from "./_authed/messages";
import { Route as metaSlugRoute } from "./_authed/meta.$slug";
import { Route as metaListsPlacingIdRoute } from "./_authed/meta.lists.$placingId";
import { Route as metaRoute } from "./_authed/meta";
import { Route as myCardsRoute } from "./_authed/my-cards";
import { Route as notificationsRoute } from "./_authed/notifications";
import { Route as onboardingRoute } from "./_authed/onboarding";
import { Route as openingsOpeningIdRoute } from "./_authed/openings.$openingId";
import { Route as phMarketRoute } from "./_authed/ph-market";
import { Route as portfolioRoute } from "./_authed/portfolio";
import { Route as priceCheckRoute } from "./_authed/price-check";
import { Route as pullsPullIdRoute } from "./_authed/pulls.$pullId";
import { Route as releasesReleaseIdRoute } from "./_authed/releases.$releaseId";
import { Route as releasesRoute } from "./_authed/releases";
import { Route as scanBarcodeRoute } from "./_authed/scan.barcode";
import { Route as scanBulkRoute } from "./_authed/scan.bulk";
import { Route as scanRoute } from "./_authed/scan";
import { Route as setsSetIdRoute } from "./_authed/sets.$setId";
import { Route as settingsRoute } from "./_authed/settings";
import { Route as strikesRoute } from "./_authed/strikes";
import { Route as submissionsRoute } from "./_authed/submissions";
import { Route as supportClaimRoute } from "./_authed/support.claim";
import { Route as uUsernameBinderRoute } from "./_authed/u.$username.binder";
import { Route as uUsernameRoute } from "./_authed/u.$username";
import { Route as upgradesRoute } from "./_authed/upgrades";
import { Route as wishlistsRoute } from "./_authed/wishlists";

export const routeTree = rootRoute.addChildren([
  costsRoute,
  devLoginRoute,
  forgotPasswordRoute,
  helpConditionRoute,
  helpShippingRoute,
  indexRoute,
  legalCookiesRoute,
  legalDataDeletionRoute,
  legalImprintRoute,
  legalPrivacyRoute,
  legalTermsRoute,
  resetPasswordRoute,
  sTokenRoute,
  signInRoute,
  signUpRoute,
  wishlistsWishlistIdRoute,
  authedRoute.addChildren([
    adminStrikeAppealsRoute,
    adminRoute,
    badgesRoute,
    bindersBinderIdRoute,
    bindersRoute,
    boardBundlesBundleIdEditRoute,
    boardBundlesBundleIdRoute,
    boardBundlesNewRoute,
    boardDealsDealIdRoute,
    boardDealsRoute,
    boardMineRoute,
    boardOffersOfferIdRoute,
    boardRoute,
    cCodeRoute,
    cardsRoute,
    challengesChallengeIdRoute,
    challengesRoute,
    collectionsCollectionIdRoute,
    collectionsRoute,
    dashboardRoute,
    decksDeckIdEditRoute,
    decksDeckIdRoute,
    decksNewRoute,
    decksRoute,
    extrasRoute,
    facebookPostRoute,
    fakesRoute,
    friendsRoute,
    importRoute,
    itemsItemIdFakesRoute,
    itemsItemIdRoute,
    localEventsEventIdResultsRoute,
    localEventsEventIdRoute,
    localEventsNewRoute,
    localShopsSlugBuylistRoute,
    localShopsSlugPartnerRoute,
    localShopsSlugStockReportRoute,
    localShopsSlugStockRoute,
    localShopsSlugRoute,
    localRoute,
    matchesRoute,
    messagesConversationIdRoute,
    messagesRoute,
    metaSlugRoute,
    metaListsPlacingIdRoute,
    metaRoute,
    myCardsRoute,
    notificationsRoute,
    onboardingRoute,
    openingsOpeningIdRoute,
    phMarketRoute,
    portfolioRoute,
    priceCheckRoute,
    pullsPullIdRoute,
    releasesReleaseIdRoute,
    releasesRoute,
    scanBarcodeRoute,
    scanBulkRoute,
    scanRoute,
    setsSetIdRoute,
    settingsRoute,
    strikesRoute,
    submissionsRoute,
    supportClaimRoute,
    uUsernameBinderRoute,
    uUsernameRoute,
    upgradesRoute,
    wishlistsRoute,
  ]),
]);
