import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUsername } from "../../auth/session";
import { friendList, friendRequestBody, friendRequestList, friendshipAnswer, usernameParams } from "@quorvel/domain";
import { Notifier } from "../notifications/service";
import { FriendRepository, type FriendChange } from "./repository";

const signedIn = { access: requireUsername };
// Requests per user and hour: enough to add a whole trading group, too few to spam.
const REQUEST_LIMIT_PER_HOUR = 60;

export function friendRoutes(app: App, ctx: AppContext): void {
  const { db, bus } = ctx;
  const friends = new FriendRepository(db);
  const notifier = new Notifier(db, bus);

  /** Both sides' friend counters move; the one who was asked or accepted hears of it. */
  async function announce(userId: string, username: string, change: FriendChange) {
    for (const id of [userId, change.other.id]) bus.publish(id, "nav.counts");
    if (change.becameFriends)
      await notifier.notify({ userId: change.other.id, type: "friend_accepted", data: { username } });
    else if (change.relation === "requested")
      await notifier.notify({ userId: change.other.id, type: "friend_request", data: { username } });
  }

  app.get("/v1/friends", { config: signedIn, schema: { response: { 200: friendList } } }, async (request) => ({
    items: await friends.friends(requireUsername(request).id),
  }));

  app.delete(
    "/v1/friends/:username",
    { config: signedIn, schema: { params: usernameParams, response: { 200: friendshipAnswer } } },
    async (request) => {
      const user = requireUsername(request);
      const other = await friends.unfriend(user.id, request.params.username);
      for (const id of [user.id, other.id]) bus.publish(id, "nav.counts");
      return { relation: "none" as const };
    },
  );

  app.get(
    "/v1/friends/requests",
    { config: signedIn, schema: { response: { 200: friendRequestList } } },
    async (request) => ({ items: await friends.requests(requireUsername(request).id) }),
  );

  app.post(
    "/v1/friends/requests",
    {
      config: {
        ...signedIn,
        rateLimit: {
          max: REQUEST_LIMIT_PER_HOUR,
          timeWindow: 3_600_000,
          keyGenerator: (r) => r.auth?.user.id ?? r.ip,
        },
      },
      schema: { body: friendRequestBody, response: { 200: friendshipAnswer } },
    },
    async (request) => {
      const user = requireUsername(request);
      const change = await friends.ask(user.id, request.body.username);
      if (change.relation !== "friend" || change.becameFriends)
        await announce(user.id, user.username as string, change);
      return { relation: change.relation };
    },
  );

  app.post(
    "/v1/friends/requests/:username/accept",
    { config: signedIn, schema: { params: usernameParams, response: { 200: friendshipAnswer } } },
    async (request) => {
      const user = requireUsername(request);
      const change = await friends.accept(user.id, request.params.username);
      if (change.becameFriends) await announce(user.id, user.username as string, change);
      return { relation: change.relation };
    },
  );

  app.post(
    "/v1/friends/requests/:username/decline",
    { config: signedIn, schema: { params: usernameParams, response: { 200: friendshipAnswer } } },
    async (request) => {
      const user = requireUsername(request);
      const other = await friends.dropRequest(user.id, request.params.username, "incoming");
      for (const id of [user.id, other.id]) bus.publish(id, "nav.counts");
      return { relation: "none" as const };
    },
  );

  app.delete(
    "/v1/friends/requests/:username",
    { config: signedIn, schema: { params: usernameParams, response: { 200: friendshipAnswer } } },
    async (request) => {
      const user = requireUsername(request);
      const other = await friends.dropRequest(user.id, request.params.username, "outgoing");
      for (const id of [user.id, other.id]) bus.publish(id, "nav.counts");
      return { relation: "none" as const };
    },
  );
}
