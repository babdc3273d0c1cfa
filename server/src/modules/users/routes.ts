import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUsername } from "../../auth/session";
import { notFound } from "../../http/errors";
import {
  profileCode,
  profileCodeAnswer,
  profileCodeLookup,
  publicProfile as publicProfileAnswer,
  tradeCardList,
  userLookup,
  usernameParams,
  userSuggestionList,
  userSuggestQuery,
} from "@quorvel/domain";
import { z } from "zod";
import { userCards } from "../friends/user-cards";
import { publicProfile, tradeCards, visibleOwner } from "./profile";
import { profileCodeOf, userIdOfCode } from "./profile-codes";
import { suggestUsers } from "./suggestions";
import { usersByIds } from "../friends/user-cards";
import { relationTo } from "../friends/relations";
import { blockedBetween } from "../conversations/service";

const signedIn = { access: requireUsername };
const viewer = (request: { auth: { user: { id: string } } | null }) => request.auth?.user.id ?? null;

/** Public user data: profiles, trade cards, lookups and suggestions, and profile codes. */
export function userRoutes(app: App, ctx: AppContext): void {
  const { db, config } = ctx;

  app.get(
    "/v1/users/suggest",
    { config: signedIn, schema: { querystring: userSuggestQuery, response: { 200: userSuggestionList } } },
    async (request) => ({ items: await suggestUsers(db, requireUsername(request).id, request.query) }),
  );

  // Profiles answer signed-out callers too: a public profile is public.
  app.get(
    "/v1/users/:username",
    { schema: { params: usernameParams, response: { 200: publicProfileAnswer } } },
    (request) => publicProfile(db, request.params.username, viewer(request)),
  );

  app.get(
    "/v1/users/:username/lookup",
    { config: signedIn, schema: { params: usernameParams, response: { 200: userLookup } } },
    async (request) => {
      const { owner, relation } = await visibleOwner(db, request.params.username, requireUsername(request).id);
      const card = (await userCards(db, [owner], () => relation)).get(owner.id);
      return { user: { ...(card as NonNullable<typeof card>), relation } };
    },
  );

  app.get(
    "/v1/users/:username/trade-cards",
    { schema: { params: usernameParams, response: { 200: tradeCardList } } },
    async (request) => ({ items: await tradeCards(db, request.params.username, viewer(request)) }),
  );

  app.get(
    "/v1/me/profile-code",
    { config: signedIn, schema: { response: { 200: profileCodeAnswer } } },
    async (request) => {
      const code = await profileCodeOf(db, requireUsername(request).id);
      return { code, url: `${config.publicWebUrl.replace(/\/$/, "")}/c/${code}` };
    },
  );

  app.get(
    "/v1/profile-codes/:code",
    { config: signedIn, schema: { params: z.object({ code: profileCode }), response: { 200: profileCodeLookup } } },
    async (request) => {
      const user = requireUsername(request);
      const ownerId = await userIdOfCode(db, request.params.code);
      const [owner] = ownerId ? await usersByIds(db, [ownerId]) : [];
      if (!owner || (owner.id !== user.id && (await blockedBetween(db, user.id, owner.id))))
        throw notFound("no such profile code");
      return {
        username: owner.username,
        displayName: owner.display_name,
        relation: await relationTo(db, user.id, owner.id),
      };
    },
  );
}
