import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUsername } from "../../auth/session";
import {
  challengeDeleted,
  challengeDetail,
  challengeFriends,
  challengeInput,
  challengeInviteBody,
  challengeList,
  challengeRespondBody,
  challengeSources,
} from "@quorvel/domain";
import { Notifier } from "../notifications/service";
import { ChallengeService } from "./service";

const signedIn = { access: requireUsername };
const idParams = z.object({ id: z.string().min(1).max(64) });

export function challengeRoutes(app: App, ctx: AppContext): void {
  const challenges = new ChallengeService(ctx.db);
  const notifier = new Notifier(ctx.db, ctx.bus);

  const invitations = (id: string, title: string, from: string, userIds: string[]) =>
    notifier.notify(
      ...userIds.map((userId) => ({
        userId,
        type: "challenge_invite",
        data: { challengeId: id, title, username: from },
      })),
    );

  app.get("/v1/challenges", { config: signedIn, schema: { response: { 200: challengeList } } }, async (request) => ({
    items: await challenges.list(requireUsername(request).id),
  }));
  app.get("/v1/challenges/sources", { config: signedIn, schema: { response: { 200: challengeSources } } }, (request) =>
    challenges.sources(requireUsername(request).id),
  );
  app.post(
    "/v1/challenges",
    { config: signedIn, schema: { body: challengeInput, response: { 201: challengeDetail } } },
    async (request, reply) => {
      const user = requireUsername(request);
      const { challenge, invited } = await challenges.create(user.id, request.body);
      await invitations(challenge.id, challenge.title, user.username as string, invited);
      return reply.status(201).send(challenge);
    },
  );
  app.get(
    "/v1/challenges/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: challengeDetail } } },
    (request) => challenges.detail(requireUsername(request).id, request.params.id),
  );
  app.delete(
    "/v1/challenges/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: challengeDeleted } } },
    async (request) => {
      await challenges.remove(requireUsername(request).id, request.params.id);
      return { deleted: true as const };
    },
  );
  app.get(
    "/v1/challenges/:id/friends",
    { config: signedIn, schema: { params: idParams, response: { 200: challengeFriends } } },
    async (request) => ({ items: await challenges.friends(requireUsername(request).id, request.params.id) }),
  );
  app.post(
    "/v1/challenges/:id/invite",
    { config: signedIn, schema: { params: idParams, body: challengeInviteBody, response: { 200: challengeDetail } } },
    async (request) => {
      const user = requireUsername(request);
      const { invited } = await challenges.invite(user.id, request.params.id, request.body.usernames);
      const detail = await challenges.detail(user.id, request.params.id);
      await invitations(detail.id, detail.title, user.username as string, invited);
      return detail;
    },
  );
  app.post(
    "/v1/challenges/:id/respond",
    {
      config: signedIn,
      schema: {
        params: idParams,
        body: challengeRespondBody,
        response: { 200: z.object({ challenge: challengeDetail.nullable() }) },
      },
    },
    async (request) => {
      const user = requireUsername(request);
      const challenge = await challenges.respond(user.id, request.params.id, request.body.accept);
      for (const id of await challenges.memberIds(request.params.id)) ctx.bus.publish(id, "nav.counts");
      return { challenge };
    },
  );
}
