import { openDatabase } from "../src/db/database";
import type { RunningServer } from "../test/server";
import { authAnswer, openConversationAnswer } from "@quorvel/domain";

// The conversation routes are measured with a realistic inbox: this many partners, each
// having written this many messages that the bench user has not read yet.
const PARTNERS = 20;
const MESSAGES_EACH = 20;

async function post(url: string, token: string | null, body: unknown) {
  const res = await fetch(url, {
    method: "POST",
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${url}: ${res.status} ${await res.text()}`);
  const answer: unknown = await res.json();
  return answer;
}

/** Fills the bench user's inbox and answers one of its conversations. */
export async function seedConversations(server: RunningServer): Promise<{ conversationId: string }> {
  const peers: string[] = [];
  for (let i = 0; i < PARTNERS; i++) {
    const up = authAnswer.parse(
      await post(`${server.url}/v1/auth/sign-up/email`, null, {
        name: `Peer ${i}`,
        email: `peer${i}@example.com`,
        password: "bench password 1",
        username: `bench_peer_${i}`,
      }),
    );
    peers.push(up.token);
  }
  // Chat needs confirmed addresses; confirming through the mails would only slow the set-up.
  const { db } = openDatabase(server.dataDir, process.env.QUORVEL_TEST_DATABASE_URL || null);
  await db.updateTable("users").set({ email_verified_at: new Date().toISOString() }).execute();
  await db.destroy();
  let conversationId = "";
  for (const token of peers) {
    const { conversation } = openConversationAnswer.parse(
      await post(`${server.url}/v1/conversations`, token, { username: "bench_user" }),
    );
    for (let m = 0; m < MESSAGES_EACH; m++)
      await post(`${server.url}/v1/conversations/${conversation.id}/messages`, token, {
        body: `Offer number ${m}: still available?`,
      });
    conversationId = conversation.id;
  }
  return { conversationId };
}
