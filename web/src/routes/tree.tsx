// The route tree. Screens that later releases build show their title and an empty state.
import { createRoute, lazyRouteComponent, redirect, type AnyRoute } from "@tanstack/react-router";
import type { z } from "zod";
import { rootRoute } from "./__root";
import { searchRules } from "./search";
import { PlaceholderScreen } from "@/features/placeholder/placeholder-screen";
import { featureEnabled, type Feature } from "@/lib/meta";
import { isStaff } from "@/lib/roles";
import { isNativeMobile, isNativeTarget } from "@/lib/native/platform";
import { toast } from "@/components/ui/toast";
import type { RootContext } from "@/features/session/session";
import type { QueryClient } from "@tanstack/react-query";
import {
  cardsQueryOptions,
  cardsSearch,
  catalogItemQueryOptions,
  resolveItemId,
  setQueryOptions,
  setsQueryOptions,
} from "@/features/catalog/api";
import { boardQueryOptions, boardSearch, myOffersQueryOptions, myOffersTab } from "@/features/board/api";
import { loadOfferPage } from "@/features/board/redirect";
import { dashboardQueryOptions, notificationsQueryOptions } from "@/features/home/api";
import { loadEditBundle } from "@/features/my-cards/bundle-load";
import { cardSort, cardsQueryOptions as cardsOwnedQueryOptions, ownedFilter } from "@/features/my-cards/api";
import { m } from "@/paraglide/messages.js";

type Ctx = RootContext;

/** In the browser a missing edition feature sends the user home with a notice; native has all. */
function requireFeature(feature: Feature | undefined, context: Ctx): void {
  if (!feature || featureEnabled(context.meta, feature)) return;
  toast(m.not_available_global());
  throw redirect({ to: context.me ? "/dashboard" : "/" });
}

const authedRoute = createRoute({
  getParentRoute: () => rootRoute,
  id: "_authed",
  beforeLoad: ({ context, location }) => {
    if (!(context as Ctx).me) throw redirect({ to: "/sign-in", search: { redirect: location.href } });
  },
});

type Screen = {
  path: string;
  title: () => string;
  feature?: Feature;
  search?: z.ZodType;
  staff?: boolean;
  public?: boolean;
  before?: (args: { context: Ctx; params: Record<string, string>; search: Record<string, unknown> }) => void;
  /** Runs before the screen renders, with the data cache; may redirect. */
  load?: (args: {
    queryClient: QueryClient;
    params: Record<string, string>;
    search: Record<string, unknown>;
  }) => Promise<void>;
  /** The built screen; screens without one show their title and an empty state. */
  component?: AnyRoute["options"]["component"];
};

const P = (path: string, title: () => string, extra: Omit<Screen, "path" | "title"> = {}): Screen => ({
  path,
  title,
  ...extra,
});

const AUTHED: Screen[] = [
  P("dashboard", m.nav_dashboard, {
    // Started beside the screen's code rather than awaited, so that the skeleton shows at once.
    load: async ({ queryClient }) => void queryClient.prefetchQuery(dashboardQueryOptions),
    component: lazyRouteComponent(() => import("@/features/home/dashboard-page"), "DashboardPage"),
  }),
  P("notifications", m.title_notifications, {
    load: async ({ queryClient }) => void queryClient.prefetchInfiniteQuery(notificationsQueryOptions),
    component: lazyRouteComponent(() => import("@/features/home/notifications-page"), "NotificationsPage"),
  }),
  P("badges", m.title_badges, {
    component: lazyRouteComponent(() => import("@/features/home/badges-page"), "BadgesPage"),
  }),
  P("challenges", m.nav_challenges),
  P("challenges/$challengeId", m.title_challenge),
  P("extras", m.title_extras, { search: searchRules.extras }),
  P("upgrades", m.title_upgrades),
  P("onboarding", m.nav_dashboard, {
    before: () => {
      throw redirect({ to: "/dashboard" });
    },
  }),
  P("cards", m.title_cards, {
    search: cardsSearch,
    load: async ({ queryClient, search }) => {
      const parsed = cardsSearch.parse(search);
      if (parsed.tab === "sets") await queryClient.prefetchQuery(setsQueryOptions);
      else await queryClient.prefetchInfiniteQuery(cardsQueryOptions(parsed));
    },
    component: lazyRouteComponent(() => import("@/features/catalog/cards-page"), "CardsPage"),
  }),
  P("sets/$setId", m.title_set, {
    search: searchRules.set,
    load: async ({ queryClient, params }) => void (await queryClient.prefetchQuery(setQueryOptions(params.setId!))),
    component: lazyRouteComponent(() => import("@/features/catalog/set-page"), "SetRoutePage"),
  }),
  P("items/$itemId", m.title_item, {
    search: searchRules.item,
    load: async ({ queryClient, params, search }) => {
      const canonical = await resolveItemId(
        (id) => queryClient.ensureQueryData(catalogItemQueryOptions(id)),
        params.itemId!,
      );
      if (canonical) throw redirect({ to: "/items/$itemId", params: { itemId: canonical }, search, replace: true });
    },
    component: lazyRouteComponent(() => import("@/features/catalog/item-page"), "ItemRoutePage"),
  }),
  P("items/$itemId/fakes", m.title_fakes),
  P("fakes", m.title_fakes),
  P("releases", m.title_releases),
  P("releases/$releaseId", m.title_release),
  P("price-check", m.title_price_check),
  P("ph-market", m.title_ph_market, { feature: "phPrices", search: searchRules.phMarket }),
  P("my-cards", m.nav_my_cards, {
    search: searchRules.myCards,
    load: async ({ queryClient, search }) =>
      void (await queryClient.prefetchInfiniteQuery(
        cardsOwnedQueryOptions(ownedFilter(search), cardSort(search.sort)),
      )),
    component: lazyRouteComponent(() => import("@/features/my-cards/my-cards-page"), "MyCardsPage"),
  }),
  P("binders", m.nav_binders),
  P("binders/$binderId", m.title_binder),
  P("collections", m.nav_collections),
  P("collections/$collectionId", m.title_collection, { search: searchRules.collection }),
  P("wishlists", m.nav_wishlists),
  P("decks", m.nav_decks),
  P("decks/new", m.title_new_deck),
  P("decks/$deckId", m.title_deck),
  P("decks/$deckId/edit", m.title_edit_deck),
  P("portfolio", m.nav_portfolio, { search: searchRules.portfolio }),
  P("submissions", m.nav_portfolio, {
    before: () => {
      throw redirect({ to: "/portfolio", search: { tab: "submissions" } });
    },
  }),
  P("openings/$openingId", m.title_opening),
  P("pulls/$pullId", m.title_opening, {
    before: ({ params }) => {
      throw redirect({ to: "/openings/$openingId", params: { openingId: params.pullId! } });
    },
  }),
  P("import", m.title_import),
  P("scan", m.title_scan, {
    search: searchRules.scan,
    before: ({ search }) => {
      if (!isNativeMobile())
        throw redirect({ to: "/scan/bulk", search: search.binderId ? { binderId: search.binderId } : {} });
    },
  }),
  P("scan/barcode", m.title_scan_barcode),
  P("scan/bulk", m.title_bulk_scan, { search: searchRules.scan }),
  P("board", m.nav_board, {
    feature: "board",
    search: boardSearch,
    load: async ({ queryClient, search }) =>
      void (await queryClient.prefetchInfiniteQuery(boardQueryOptions(boardSearch.parse(search)))),
    component: lazyRouteComponent(() => import("@/features/board/board-page"), "BoardPage"),
  }),
  P("board/offers/$offerId", m.title_offer, {
    feature: "board",
    search: searchRules.offer,
    load: ({ queryClient, params, search }) => loadOfferPage(queryClient, "offer", params.offerId!, search),
    component: lazyRouteComponent(() => import("@/features/board/offer-page"), "OfferRoutePage"),
  }),
  P("board/bundles/new", m.title_new_bundle, {
    feature: "board",
    component: lazyRouteComponent(() => import("@/features/my-cards/bundle-page"), "NewBundlePage"),
  }),
  P("board/bundles/$bundleId", m.title_bundle, {
    feature: "board",
    load: ({ queryClient, params, search }) => loadOfferPage(queryClient, "bundle", params.bundleId!, search),
    component: lazyRouteComponent(() => import("@/features/board/offer-page"), "BundleRoutePage"),
  }),
  P("board/bundles/$bundleId/edit", m.title_edit_bundle, {
    feature: "board",
    load: ({ queryClient, params }) => loadEditBundle(queryClient, params.bundleId!),
    component: lazyRouteComponent(() => import("@/features/my-cards/bundle-page"), "EditBundlePage"),
  }),
  P("board/mine", m.nav_my_offers, {
    feature: "board",
    search: searchRules.tabbed,
    load: async ({ queryClient, search }) =>
      void (await queryClient.prefetchInfiniteQuery(myOffersQueryOptions(myOffersTab(search.tab)))),
    component: lazyRouteComponent(() => import("@/features/board/board-page"), "MyOffersPage"),
  }),
  P("board/deals", m.nav_deals, { feature: "board", search: searchRules.tabbed }),
  P("matches", m.nav_matches, { feature: "board" }),
  P("strikes", m.title_strikes, { feature: "board" }),
  P("facebook-post", m.title_facebook_post),
  P("messages", m.nav_messages, {
    feature: "chat",
    component: lazyRouteComponent(() => import("@/features/messages/messages-page"), "MessagesPage"),
  }),
  P("messages/$conversationId", m.title_conversation, {
    feature: "chat",
    component: lazyRouteComponent(() => import("@/features/messages/messages-page"), "ConversationPage"),
  }),
  P("friends", m.nav_friends, { search: searchRules.friends }),
  P("u/$username", m.title_profile),
  P("u/$username/binder", m.title_trade_binder, { feature: "board" }),
  P("c/$code", m.title_profile_code, { feature: "events" }),
  P("local", m.nav_local, { feature: "local" }),
  P("local/shops/$slug", m.title_shop, { feature: "local", search: searchRules.shop }),
  P("local/shops/$slug/partner", m.title_partner, { feature: "local" }),
  P("local/shops/$slug/buylist", m.title_buylist, { feature: "local" }),
  P("local/shops/$slug/stock", m.title_shop_stock, { feature: "local", search: searchRules.month }),
  P("local/shops/$slug/stock/report", m.title_stock_report, { feature: "local", search: searchRules.month }),
  P("local/events/new", m.title_new_event, { feature: "events", search: searchRules.newEvent }),
  P("local/events/$eventId", m.title_event, { feature: "events" }),
  P("local/events/$eventId/results", m.title_results, { feature: "events" }),
  P("meta", m.nav_ph_meta, { feature: "phMeta" }),
  P("meta/$slug", m.nav_ph_meta, { feature: "phMeta" }),
  P("meta/lists/$placingId", m.title_deck_list, { feature: "phMeta" }),
  P("support/claim", m.title_claim, { feature: "webTips", search: searchRules.claim }),
  P("admin", m.nav_admin, { staff: true, search: searchRules.admin }),
  P("admin/strike-appeals", m.nav_admin, {
    staff: true,
    before: () => {
      throw redirect({ to: "/admin", search: { tab: "strike-appeals" } });
    },
  }),
];

function screenRoute(parent: () => AnyRoute, screen: Screen): AnyRoute {
  const route = createRoute({
    getParentRoute: parent,
    path: screen.path,
    validateSearch: screen.search as never,
    beforeLoad: ({ context, params, search }) => {
      const ctx = context as unknown as Ctx;
      requireFeature(screen.feature, ctx);
      if (screen.staff && !isStaff(ctx.me?.user.role)) throw redirect({ to: "/dashboard" });
      screen.before?.({
        context: ctx,
        params: params as Record<string, string>,
        search: search as Record<string, unknown>,
      });
    },
    loader: screen.load
      ? ({ context, params, deps }) =>
          screen.load!({
            queryClient: (context as unknown as { queryClient: QueryClient }).queryClient,
            params: params as Record<string, string>,
            search: deps as Record<string, unknown>,
          })
      : undefined,
    loaderDeps: screen.load ? ({ search }) => search as Record<string, unknown> : undefined,
    component: screen.component ?? (() => <PlaceholderScreen title={screen.title()} />),
  });
  return route as unknown as AnyRoute;
}

const settingsRoute = createRoute({
  getParentRoute: () => authedRoute,
  path: "settings",
  validateSearch: searchRules.settings,
  component: lazyRouteComponent(() => import("@/features/settings/settings-page")),
});

const authedChildren = [...AUTHED.map((s) => screenRoute(() => authedRoute, s)), settingsRoute];

// A single wishlist sits outside the signed-in layout (it renders for shared views) but is
// still not public: the root step sends signed-out visitors to sign-in.
const wishlistRoute = screenRoute(
  () => rootRoute,
  P("wishlists/$wishlistId", m.title_wishlist, { search: searchRules.wishlist }),
);

const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  beforeLoad: ({ context }) => {
    if (isNativeTarget && (context as unknown as Ctx).me) throw redirect({ to: "/dashboard" });
  },
  component: lazyRouteComponent(() => import("@/features/landing/landing-page")),
});

const signInRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "sign-in",
  validateSearch: searchRules.signIn,
  beforeLoad: ({ context, search }) => {
    if ((context as unknown as Ctx).me) throw redirect({ to: search.redirect ?? "/dashboard" });
  },
  component: lazyRouteComponent(() => import("@/features/auth/sign-in-route"), "SignInRoute"),
});

const signUpRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "sign-up",
  validateSearch: searchRules.signUp,
  beforeLoad: ({ context, search }) => {
    if ((context as unknown as Ctx).me) throw redirect({ to: search.redirect ?? "/dashboard" });
  },
  component: lazyRouteComponent(() => import("@/features/auth/sign-in-route"), "SignUpRoute"),
});

const forgotRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "forgot-password",
  component: lazyRouteComponent(() => import("@/features/auth/sign-in-route"), "ForgotRoute"),
});

const resetRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "reset-password",
  validateSearch: searchRules.resetPassword,
  component: lazyRouteComponent(() => import("@/features/auth/sign-in-route"), "ResetRoute"),
});

const devLoginRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "dev/login",
  validateSearch: searchRules.devLogin,
  component: lazyRouteComponent(() => import("@/features/auth/sign-in-route"), "DevLoginRoute"),
});

type LegalPage =
  | "ConditionGuidePage"
  | "CookiesPage"
  | "CostsPage"
  | "DataDeletionPage"
  | "ImprintPage"
  | "PrivacyPage"
  | "ShippingGuidePage"
  | "TermsPage";

const legalPage = (path: string, page: LegalPage, feature?: Feature) =>
  createRoute({
    getParentRoute: () => rootRoute,
    path,
    beforeLoad: ({ context }) => requireFeature(feature, context as unknown as Ctx),
    component: lazyRouteComponent(() => import("@/features/legal/legal-pages"), page),
  });

const sharedRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "s/$token",
  component: () => <PlaceholderScreen title={m.title_shared()} />,
});

export const routeTree = rootRoute.addChildren([
  indexRoute,
  signInRoute,
  signUpRoute,
  forgotRoute,
  resetRoute,
  devLoginRoute,
  legalPage("costs", "CostsPage"),
  legalPage("legal/terms", "TermsPage"),
  legalPage("legal/privacy", "PrivacyPage"),
  legalPage("legal/cookies", "CookiesPage"),
  legalPage("legal/imprint", "ImprintPage"),
  legalPage("legal/data-deletion", "DataDeletionPage"),
  legalPage("help/condition", "ConditionGuidePage"),
  legalPage("help/shipping", "ShippingGuidePage", "tracking"),
  sharedRoute,
  wishlistRoute,
  authedRoute.addChildren(authedChildren),
]);
