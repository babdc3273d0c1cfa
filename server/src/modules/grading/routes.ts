import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import {
  gradingMarket,
  gradingResultBody,
  gradingSubmission,
  gradingSubmissionBody,
  gradingSubmissionList,
  gradingSubmissionPatch,
} from "@quorvel/domain";
import { GradingService } from "./service";

const signedIn = { access: requireUser };
const idParams = z.object({ id: z.string().max(80) });

export function gradingRoutes(app: App, { db }: AppContext): void {
  const grading = new GradingService(db);

  app.get(
    "/v1/grading/submissions",
    { config: signedIn, schema: { response: { 200: gradingSubmissionList } } },
    (request) => grading.list(requireUser(request).id),
  );

  app.post(
    "/v1/grading/submissions",
    { config: signedIn, schema: { body: gradingSubmissionBody, response: { 201: gradingSubmission } } },
    async (request, reply) => {
      const answer = await grading.create(requireUser(request).id, request.body);
      reply.status(201);
      return answer;
    },
  );

  app.patch(
    "/v1/grading/submissions/:id",
    {
      config: signedIn,
      schema: { params: idParams, body: gradingSubmissionPatch, response: { 200: gradingSubmission } },
    },
    (request) => grading.patch(requireUser(request).id, request.params.id, request.body),
  );

  app.post(
    "/v1/grading/submissions/:id/results",
    { config: signedIn, schema: { params: idParams, body: gradingResultBody, response: { 200: gradingSubmission } } },
    (request) => grading.result(requireUser(request).id, request.params.id, request.body),
  );

  app.get(
    "/v1/grading/market/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: gradingMarket } } },
    (request) => grading.market(requireUser(request).id, request.params.id),
  );
}
